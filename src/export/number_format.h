// printf's fixed-point formats ("%7.4f", "%6.2f", "%5.2f", "%.2d", "%d") without printf's
// cost, to the same characters.
#pragma once

namespace lumetra {

// printf("%*.*f", width, decimals, value); returns the end of the written text.
// `decimals` is 0 to 4. Writes at most max(width, 48) characters.
char* PutFixed(char* p, double value, int width, int decimals);

// printf("%.2d") for 0 <= v, and printf("%d").
char* PutTwoDigits(char* p, int v);
char* PutInt(char* p, long v);

}  // namespace lumetra
