/* What proof/refuses-push-macro-in-header includes: a pragma that saves
   ECHO, which a pop_macro could restore where the compiler's view shows
   no definition. */
#pragma push_macro("ECHO")
