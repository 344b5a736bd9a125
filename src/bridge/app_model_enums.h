// The engine's small enumerations under the names the views use: Risk.Safe,
// CheckState.Mixed, MemoryTone.Busy and so on. The values are the engine's own.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "model/records.h"
#include "probes/probes.h"

namespace RiskEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(Risk)
enum Value { Safe, Review, Caution };
Q_ENUM_NS(Value)
}  // namespace RiskEnum

namespace CheckStateEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(CheckState)
enum Value { Off, Mixed, On };
Q_ENUM_NS(Value)
}  // namespace CheckStateEnum

// How hard memory is pressed; the view gives each its colour.
namespace MemoryToneEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(MemoryTone)
enum Value { Healthy, Busy, Strained };
Q_ENUM_NS(Value)
}  // namespace MemoryToneEnum

inline RiskEnum::Value toQml(velmora::Risk risk) {
    static_assert(RiskEnum::Safe == int(velmora::Risk::safe) && RiskEnum::Review == int(velmora::Risk::review) &&
                  RiskEnum::Caution == int(velmora::Risk::caution));
    return static_cast<RiskEnum::Value>(risk);
}

inline CheckStateEnum::Value toQml(velmora::CheckState state) {
    static_assert(CheckStateEnum::Off == int(velmora::CheckState::off) &&
                  CheckStateEnum::Mixed == int(velmora::CheckState::mixed) &&
                  CheckStateEnum::On == int(velmora::CheckState::on));
    return static_cast<CheckStateEnum::Value>(state);
}

inline MemoryToneEnum::Value toQml(velmora::MemoryState state) {
    static_assert(MemoryToneEnum::Healthy == int(velmora::MemoryState::healthy) &&
                  MemoryToneEnum::Busy == int(velmora::MemoryState::busy) &&
                  MemoryToneEnum::Strained == int(velmora::MemoryState::strained));
    return static_cast<MemoryToneEnum::Value>(state);
}
