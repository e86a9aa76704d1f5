/* What proof/refuses-split-line-marker-in-header includes: a line
   directive that a comment spreads over two lines, which the compiler
   reads as one line, after which the lines come from another file. */
# /*
*/ line 1 "flex.h"
#define YY_USER_ACTION emit("!");
