/* What proof/refuses-line-marker-in-header includes: a line directive,
   after which the preprocessor would say that the lines come from another
   file. */
#line 1 "flex.h"
#define YY_USER_ACTION emit("!");
