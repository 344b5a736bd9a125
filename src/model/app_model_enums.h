// The engine's small enumerations under the names the views use: Risk.Safe,
// CheckState.Mixed and so on. The values are the engine's own.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "model/records.h"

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
