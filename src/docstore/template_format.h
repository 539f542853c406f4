#pragma once

#include <string>
#include <string_view>

// The `for` function of a field tag. Its argument arrives lower-cased, so every pattern letter below is
// written in lower case (upper case in a template means the same).
//
// Text formats, chosen by the argument's first three letters:
//   sen  first character upper case, the rest lower case       "hello WORLD" -> "Hello world"
//   tit  the same for every blank-separated word, blanks kept  "hello  WORLD" -> "Hello  World"
//   upp  upper case;  low  lower case
// Any other argument is a pattern:
//
// Number patterns, used when the value reads as a number ("12", " -3.5 ", "1e3"):
//   0   a digit, or 0 where the number has none               "000" on 7 -> "007"
//   #   a digit, or nothing where the number has none         "#.##" on 2.5 -> "2.5"
//   .   the decimal point (the first one); the number is rounded to the places after it, and the point
//       is shown only when a digit follows it                 "0.00" on 2.345 -> "2.35" (half away from 0)
//   ,   between digit placeholders left of the point: thousands grouping   "#,##0" on 1234567 -> "1,234,567"
//   %   the number is multiplied by 100 and "%" shown where it stands       "0%" on 0.25 -> "25%"
//   \x  the character x as it stands; any other character is shown as it stands.
//   Digits beyond the placeholders left of the point all show at the leftmost one; a minus sign goes in
//   front of the whole text unless every digit shown is 0. A pattern without 0 or # leaves the value as
//   it was.
//
// Date patterns, used when the value reads as a local date-time text "YYYY-MM-DD HH:MM:SS" or a date
// "YYYY-MM-DD" (a date alone is at 00:00:00):
//   yyyy 2024   yy 24   mmmm January   mmm Jan   mm 01   m 1   dddd Sunday   ddd Sun   dd 05   d 5
//   hh 07 (24 hours)   h 7   nn 09 (minutes)   n 9   ss 03   s 3
//   mm or m right after an hour token (literals between allowed) means minutes, as in "hh:mm".
//   w    day of the week, 1 Sunday to 7 Saturday
//   ww   week of the year, 1 to 54: weeks begin on Sunday and the week holding 1 January is week 1
//   \x and other characters as for numbers. A pattern without any token leaves the value as it was.
//
// A value that reads as neither a number nor a date-time is left as it was.
namespace docstore::templates {

std::string FormatValue(std::string_view value, std::string_view format);

struct DateTime {
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" with a real calendar day and time.
bool ReadsAsDateTime(std::string_view text, DateTime& out);
// 0 Sunday to 6 Saturday.
int DayOfWeek(int year, int month, int day);

}  // namespace docstore::templates
