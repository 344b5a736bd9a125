// The language the programs speak: English, the texts as they are written,
// until speakUserLanguage() chooses the user's from the environment. Texts
// are looked up in the "velmora" message catalogue (gettext); a text with no
// translation stays English. Names and paths read from the disk are data and
// never pass through here.
#pragma once

#include <cstdint>
#include <string>

// Marks a text for extraction into the catalogue; it is translated where the
// layout's tables are built, or by translated() where it is used.
#define N_(text) text
// The same with a context, where one English text means two things: the
// context travels in front of the text, as the catalogue keys it.
#define NC_(context, text) context "\004" text
// A text with a form for one and a form for any other count (layouts/words.h).
#define NP_(one, other) ::velmora::Plural{one, other}

namespace velmora {

// Speaks the language the environment asks for (LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG): its translations, its decimal and grouping
// separators and its dates. Call it before any text is built, once.
void speakUserLanguage();

// English texts and plain numbers and dates whatever the environment says:
// for output that is a contract rather than a text (JSON).
void speakEnglish();

// Whether speakUserLanguage() chose the user's language, and the names that
// come in several languages (a desktop entry's Name[...]) are to be shown in
// it too; otherwise they keep their own untranslated form, as JSON does.
bool speaksUserLanguage();

// Whether the texts are a translation's (another language than English).
bool speaksTranslation();

// Whether numbers are written plainly, as the C locale writes them: since
// speakEnglish(), for output that is a contract.
bool writesPlainNumbers();

// The translation of `text` (which may carry a context, see NC_), or the
// English text without its context where there is none. Never null.
const char* translated(const char* text);

// The form of a text with a count, in the language spoken: `one` or `other`
// in English, as many forms as the language has otherwise.
const char* translatedCount(const char* one, const char* other, std::uint64_t count);

// The separators numbers are written with: "." and "," in English.
const std::string& decimalSeparator();
const std::string& groupingSeparator();

}  // namespace velmora

