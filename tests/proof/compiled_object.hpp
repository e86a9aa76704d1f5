// The scanner as the compiler compiled it: its object file (ELF, made by the
// build with the compile options of the program built from that scanner,
// each function and each variable in a section of its own).  What the
// text can hide from the other readers the object shows:
//   - code that runs before main or after it: the object has no
//     .init_array, .ctors, .fini_array or .dtors section (a dynamic
//     initialiser, a constructor or destructor), no .init or .fini
//     section (code of _init's or _fini's), no ifunc (whose resolver runs
//     as the program is loaded), takes nothing from the libraries but a
//     short list of stdio, memory and exception functions (not atexit,
//     say), defines no global symbol but main and flex's own (one could
//     stand in for malloc) and nothing under a library function's name
//     (flex's yyalloc would call a static malloc so named), and no
//     variable of the rules file's code starts other than zero (what an
//     initialiser that the compiler ran while it compiled leaves), but for
//     constants and the pointers the compiler makes for the unwinder
//     (DW.ref.__gxx_personality_v0);
//   - a second name for the scanner's state (an alias, named in a string,
//     or an assembler symbol set off from it): no symbol lies in the section
//     of one of flex's variables or functions (yy_start, say) or of the
//     header counter but that one's own;
//   - what the code and data outside flex's name of the scanner's, however
//     their text spells it (an asm label, say): no function or variable but
//     flex's own refers to one of flex's variables or functions but yyin
//     and yylex, nor to the header counter, and none goes by a name of
//     flex's that flex's code does not define; every byte of code lies in a
//     function, and every reference in a function or a variable (none in
//     what a top-level asm wrote), but for the unwinder's tables and a
//     function's jump table;
//   - main's hand in the scan's output: main, and the rules file's code and
//     data it reaches, reach no variable of the rules file's that the scan
//     reaches too (the output block, say).
// It cannot tell what code does with an address (pointer arithmetic from a
// variable of the program's into one of flex's), nor the input hook's code
// from an action's: YY_INPUT is expanded in flex's yy_get_next_buffer,
// which the compiler inlines into yylex, as it inlines the helpers.
#pragma once

#include <string>

namespace proof {

// Refuses (Undecided, naming SOURCE_PATH) what the object at OBJECT_PATH
// shows of the above.
void check_object(const std::string &source_path, const std::string &object_path);

} // namespace proof
