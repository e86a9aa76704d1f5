// The scanner as the compiler compiled it: its object file (ELF, made by the
// build with the compile options of the program built from that scanner,
// each function and each variable in a section of its own).  What the
// text can hide from the other readers the object shows:
//   - code that runs before main or after it (a dynamic initialiser, a
//     constructor or destructor): the object has no .init_array, .ctors,
//     .fini_array or .dtors section, and no variable of the rules file's
//     code starts other than zero (what an initialiser that the compiler
//     ran while it compiled leaves), but for constants;
//   - a second name for the scanner's state (an alias, named in a string):
//     no symbol shares the storage of one of flex's (yy_start, say) or of
//     the header counter but that one's own;
//   - what the code outside flex's names of the scanner's, however its
//     text spells it (an asm label, say): no function but flex's own refers
//     to one of flex's variables or functions but yyin and yylex, nor to
//     the header counter.
#pragma once

#include <string>

namespace proof {

// Refuses (Undecided, naming SOURCE_PATH) what the object at OBJECT_PATH
// shows of the above.
void check_object(const std::string &source_path, const std::string &object_path);

} // namespace proof
