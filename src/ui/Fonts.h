#pragma once

#include <QFont>

// The texts are Chinese whatever the user's locale, but where a font lacks a character the
// font configuration picks the fallback by the locale's language: under an English or C
// locale the Japanese cut of the CJK fonts, whose forms differ from the Chinese ones for many
// characters, and a fourth CJK face in memory beside the Chinese ones the layouts name. Asks
// for Chinese fallbacks, unless the user chose a language for fonts (FC_LANG). Call before
// the first font is looked up: before FontWarmUp and the application object.
void PreferChineseFallbacks();

// The windows are laid out for the fonts "宋体" (a CJK serif font with GB2312 glyphs) and
// "MS Sans Serif". Neither is on a Linux desktop; these substitutions map them to installed
// fonts for this process only, nothing on the system changes. Call once after the
// application object exists and before the first window is built.
void InstallFontSubstitutes();

// "宋体" at a character height in pixels, as the layouts give it.
QFont SongTi(int pixelHeight, bool bold = false);
