// The small text functions of the help lookup: page names from filter names, and ";"-separated folder lists.
// Windows only. Any thread.
#pragma once

#include <windows.h>

#include <string>

// Removes every occurrence of a character.
std::wstring RemoveChar(const std::wstring& text, WCHAR c);
// Every " MF " becomes a single blank.
std::wstring CollapseMF(const std::wstring& text);
std::wstring ReplaceChar(const std::wstring& text, WCHAR from, WCHAR to);
// The fields of a ";"-separated list; a trailing ";" adds none.
int CountFields(const WCHAR* list);
// The n-th field (from 0): 0, -1 for missing arguments, -2 when there are fewer fields or it does not fit.
int GetField(const WCHAR* list, int n, WCHAR* out, int size);

// The help page of a filter: its name without blanks, "_UI" when asked, ".htm". -1 when the name is longer
// than 260 characters or the result does not fit.
int GetHelpPageName(const WCHAR* name, WCHAR* out, int ui, int size);
// The web page name of a filter: " MF " collapsed for transforms, blanks and dots as dashes, brackets as
// parentheses.
std::wstring GetWebPageName(const std::wstring& name, BOOL transforms);
// The About page's web link for a product name.
std::wstring GetAboutLink(const std::wstring& name);

// The online help's base address.
extern const WCHAR HELP_SITE[];
