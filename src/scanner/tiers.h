// The three tiers the catalogue sorts its categories into, as the window and
// the command line name and explain them.
#pragma once

#include "model/layout.h"
#include "model/records.h"

namespace velmora::scanner {

struct TierText {
    Risk risk;
    const char* title;
    const char* description;  // how much thought its categories deserve
};

TierText tierText(Risk risk, Layout layout);

}  // namespace velmora::scanner
