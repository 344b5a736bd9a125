/*
 * Turns a clean error into its failure text: refused, command and unanswered errors get a fixed
 * sentence, the other kinds the message they carry.
 */
#include "cleaner/cleaner.h"

namespace velmora::cleaner {

std::string CleanError::text() const {
    switch (kind) {
        case Kind::finder: return message;
        case Kind::refused: return kRefusedText;
        case Kind::command: return kCommandText;
        case Kind::system: return message;
        case Kind::mount: return message;
        case Kind::unanswered: return kUnansweredText;
        case Kind::inUse: return message;
    }
    return message;
}

}  // namespace velmora::cleaner
