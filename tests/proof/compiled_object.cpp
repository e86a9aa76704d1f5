#include "compiled_object.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "c_text.hpp"
#include "vocabulary.hpp"

namespace proof {

namespace {

// What the checks need of a relocatable ELF64 object, little-endian.
struct Section {
    std::string name;
    uint32_t type = 0;
    uint64_t flags = 0, offset = 0, size = 0, entry_size = 0;
    uint32_t link = 0, info = 0;
};

struct Symbol {
    std::string name;
    unsigned type = 0;    // STT_*
    unsigned binding = 0; // STB_*
    unsigned visibility = 0; // STV_*
    uint16_t section = 0;
    uint64_t value = 0, size = 0;
};

struct Relocation {
    uint16_t in = 0; // the section it applies to
    uint64_t offset = 0;
    uint32_t symbol = 0, type = 0;
};

struct Object {
    uint16_t machine = 0; // EM_*
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    std::vector<Relocation> relocations;
};

constexpr uint32_t symbol_table = 2, rela = 4, rel = 9, init_array = 14, fini_array = 15, preinit_array = 16;
constexpr unsigned object_type = 1, function_type = 2, section_type = 3, thread_type = 6, ifunc_type = 10;
constexpr unsigned local_binding = 0, hidden = 2;
constexpr uint32_t no_bits = 8;
constexpr uint64_t writable = 1, allocated = 2, executable = 4;
constexpr uint16_t undefined = 0, reserved_indices = 0xff00;

Object read_object(const std::string &bytes, const std::function<void(const std::string &)> &refuse)
{
    auto number = [&](uint64_t at, int size) {
        if (at + static_cast<uint64_t>(size) > bytes.size())
            refuse("the scanner's object is cut short");
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<uint64_t>(i)]);
        return v;
    };
    if (bytes.compare(0, 4, "\177ELF") != 0 || number(4, 1) != 2 || number(5, 1) != 1 || number(16, 2) != 1)
        refuse("the scanner's object is not a relocatable 64-bit little-endian ELF object, which the check reads");
    Object object;
    object.machine = static_cast<uint16_t>(number(0x12, 2));
    const uint64_t table = number(0x28, 8), entry = number(0x3A, 2);
    uint64_t count = number(0x3C, 2);
    if (count == 0)
        count = number(table + 0x20, 8);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = table + i * entry;
        Section s;
        s.name = std::to_string(number(at, 4)); // an offset into the names, for now
        s.type = static_cast<uint32_t>(number(at + 4, 4));
        s.flags = number(at + 8, 8);
        s.offset = number(at + 0x18, 8);
        s.size = number(at + 0x20, 8);
        s.link = static_cast<uint32_t>(number(at + 0x28, 4));
        s.info = static_cast<uint32_t>(number(at + 0x2C, 4));
        s.entry_size = number(at + 0x38, 8);
        object.sections.push_back(s);
    }
    auto string_at = [&](const Section &strings, uint64_t at) {
        const uint64_t from = strings.offset + at;
        const size_t end = bytes.find('\0', from);
        return bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    const Section names = object.sections.at(number(0x3E, 2));
    for (Section &s : object.sections)
        s.name = string_at(names, std::stoull(s.name));
    for (uint16_t i = 0; i < object.sections.size(); ++i) {
        const Section &s = object.sections[i];
        if (s.type == symbol_table) {
            const Section &strings = object.sections.at(s.link);
            for (uint64_t at = s.offset; at + 24 <= s.offset + s.size; at += 24) {
                Symbol symbol;
                symbol.name = string_at(strings, number(at, 4));
                symbol.type = static_cast<unsigned>(number(at + 4, 1) & 0xF);
                symbol.binding = static_cast<unsigned>(number(at + 4, 1) >> 4);
                symbol.visibility = static_cast<unsigned>(number(at + 5, 1) & 3);
                symbol.section = static_cast<uint16_t>(number(at + 6, 2));
                symbol.value = number(at + 8, 8);
                symbol.size = number(at + 16, 8);
                object.symbols.push_back(symbol);
            }
        } else if (s.type == rela || s.type == rel) {
            const uint64_t size = s.type == rela ? 24 : 16;
            for (uint64_t at = s.offset; at + size <= s.offset + s.size; at += size)
                object.relocations.push_back({static_cast<uint16_t>(s.info), number(at, 8),
                                              static_cast<uint32_t>(number(at + 8, 8) >> 32),
                                              static_cast<uint32_t>(number(at + 8, 8) & 0xFFFFFFFF)});
        }
    }
    return object;
}

// The name the source gives a symbol: the first name of a mangled one
// (_ZL8yy_start is yy_start), the part before a clone's suffix
// (main.cold).
std::string source_name(const std::string &symbol)
{
    if (symbol.compare(0, 2, "_Z") != 0)
        return symbol.substr(0, symbol.find('.'));
    size_t i = 2;
    while (i < symbol.size() && (symbol[i] == 'L' || symbol[i] == 'N' || symbol[i] == 'K'))
        ++i;
    size_t digits = i;
    while (digits < symbol.size() && std::isdigit(static_cast<unsigned char>(symbol[digits])))
        ++digits;
    if (digits == i)
        return symbol;
    return symbol.substr(digits, std::stoul(symbol.substr(i, digits - i)));
}

// flex's own names (yy..., YY...), which are the scanner's state, and the
// header counter.
bool scanner_state(const std::string &name)
{
    return name.compare(0, 2, "yy") == 0 || name.compare(0, 2, "YY") == 0 || vocabulary::is_counter(name);
}

// The global symbols that flex's code defines in a scanner of this kind (a
// C++ scanner, not reentrant), by their names in the source: the program
// defines main besides, and no other.
const std::set<std::string> &flex_globals()
{
    static const std::set<std::string> names = {
        "yyin", "yyout", "yyleng", "yytext", "yylineno", "yy_flex_debug", "yylex", "yyrestart",
        "yy_switch_to_buffer", "yy_create_buffer", "yy_delete_buffer", "yy_flush_buffer",
        "yypush_buffer_state", "yypop_buffer_state", "yy_scan_buffer", "yy_scan_string", "yy_scan_bytes",
        "yyget_lineno", "yyget_in", "yyget_out", "yyget_leng", "yyget_text", "yyget_debug",
        "yyset_lineno", "yyset_in", "yyset_out", "yyset_debug", "yylex_destroy", "yyalloc", "yyrealloc",
        "yyfree"};
    return names;
}

// The other names that flex's code defines, in the scanners that the
// proof's tests build (fast and compressed tables, and the variants with
// REJECT, yymore and trailing context), optimised or not.
const std::set<std::string> &flex_locals()
{
    static const std::set<std::string> names = {
        "yy_start", "yy_init", "yy_c_buf_p", "yy_hold_char", "yy_n_chars", "yy_buffer_stack",
        "yy_buffer_stack_top", "yy_buffer_stack_max", "yy_did_buffer_switch_on_eof", "yy_last_accepting_state",
        "yy_last_accepting_cpos", "yy_ec", "yy_accept", "yy_base", "yy_def", "yy_nxt", "yy_chk", "yy_meta",
        "yy_transition", "yy_start_state_list", "yy_NUL_trans", "yy_acclist", "yy_state_buf", "yy_state_ptr",
        "yy_full_match", "yy_lp", "yy_more_flag", "yy_more_len", "yy_get_next_buffer", "yy_get_previous_state",
        "yy_try_NUL_trans", "yy_init_buffer", "yy_load_buffer_state", "yyensure_buffer_stack", "yy_fatal_error",
        "yy_init_globals"};
    return names;
}

// What the scanner's code, flex's and the rules file's, may take from the
// libraries: the C library's stdio, memory and string functions and its
// exit, what the compiler calls for a checked copy, a stack guard and an
// exception, and yywrap (libfl's, which ends the input at its end).  None
// of them runs code of the program's at another time than it is called
// (atexit, at_quick_exit, signal, pthread_create would), and none writes
// to standard output but through stdio, which the output block goes
// through.
const std::set<std::string> &library_names()
{
    static const std::set<std::string> names = {
        // stdio
        "stdin", "stdout", "stderr", "fopen", "fclose", "fread", "fwrite", "getc", "putc", "putchar", "fputs", "printf",
        "fprintf", "__printf_chk", "__fprintf_chk", "ferror", "feof", "clearerr", "fileno", "setvbuf",
        "isatty", "fstat",
        // memory, strings, errno, exit
        "malloc", "calloc", "realloc", "free", "memcpy", "memset", "strlen", "__memcpy_chk", "__memset_chk",
        "__errno_location", "exit",
        // the compiler's: the stack guard, exceptions
        "__stack_chk_fail", "__stack_chk_guard", "_GLOBAL_OFFSET_TABLE_", "__gxx_personality_v0", "_Unwind_Resume",
        "__cxa_begin_catch", "__cxa_end_catch", "__cxa_rethrow", "_ZSt9terminatev",
        // flex's library
        "yywrap"};
    return names;
}

} // namespace

void check_object(const std::string &source_path, const std::string &object_path)
{
    auto refuse = [&](const std::string &why) -> void { throw Undecided(source_path + ": " + why); };
    std::ifstream file(object_path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the scanner's object " + object_path);
    const Object object = read_object(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), refuse);
    const std::vector<Symbol> &symbols = object.symbols;
    auto defined = [&](const Symbol &symbol) {
        return symbol.section != undefined && symbol.section < reserved_indices &&
               symbol.section < object.sections.size();
    };
    auto section_of = [&](const Symbol &symbol) -> const Section & { return object.sections.at(symbol.section); };

    // Code that runs before main, or after it: what the sections of
    // pointers to call hold (.init_array and the like), and .init's and
    // .fini's own code, which the linker joins into the program's _init
    // and _fini.
    for (const Section &s : object.sections)
        for (const char *kind : {".init_array", ".preinit_array", ".ctors", ".fini_array", ".dtors", ".init", ".fini"})
            if (s.name.compare(0, std::strlen(kind), kind) == 0 || s.type == init_array || s.type == fini_array ||
                s.type == preinit_array)
                refuse("the scanner's object has a " + s.name + " section: code that runs before main or "
                       "after it (a dynamic initialiser, a constructor, a destructor, code of _init's or "
                       "_fini's), which the check does not model");
    // An ifunc's resolver runs as the program is loaded, before main.
    for (const Symbol &symbol : symbols)
        if (symbol.type == ifunc_type)
            refuse("in the scanner's object, " + source_name(symbol.name) + ", an ifunc, has a resolver that "
                   "runs before main, which the check does not model");

    // What the compiler makes for the unwinder, in each object that has an
    // exception's code: DW.ref.NAME, a hidden pointer to NAME (the
    // personality routine, a type's info) that the linker fills in and
    // nothing writes, and clang's __clang_call_terminate, which ends the
    // program (std::terminate) when an exception leaves a function that may
    // not throw.
    auto compiler_made = [&](uint32_t index) {
        const Symbol &symbol = symbols[index];
        if (!defined(symbol) || symbol.binding == local_binding || symbol.visibility != hidden)
            return false;
        if (symbol.name == "__clang_call_terminate")
            return symbol.type == function_type;
        if (symbol.name.compare(0, 7, "DW.ref.") != 0 || symbol.type != object_type || symbol.size != 8 ||
            section_of(symbol).size != 8)
            return false;
        // (R_X86_64_64, R_AARCH64_ABS64)
        const uint32_t absolute_64 = object.machine == 183 ? 257 : 1;
        int filled = 0;
        for (const Relocation &r : object.relocations)
            if (r.in == symbol.section)
                filled += r.offset == 0 && r.type == absolute_64 && symbols.at(r.symbol).name == symbol.name.substr(7)
                              ? 1
                              : 2;
        return filled == 1;
    };

    // A second name for the storage of the scanner's state: any other
    // symbol in the section of one of flex's variables or functions (each
    // has a section of its own), whatever its place there, even outside it.
    // (Not the assembler's local labels, .L..., nor the mapping symbols of
    // some processors' objects, $x and $d on arm64, which mark code and data.)
    auto named = [](const Symbol &symbol) {
        return (symbol.type == object_type || symbol.type == function_type || symbol.type == 0 ||
                symbol.type == thread_type || symbol.type == ifunc_type) &&
               !symbol.name.empty() && symbol.name.compare(0, 2, ".L") != 0 && symbol.name[0] != '$';
    };
    for (const Symbol &state : symbols) {
        if (!named(state) || !defined(state) || !scanner_state(source_name(state.name)))
            continue;
        for (const Symbol &other : symbols)
            if (&other != &state && named(other) && other.section == state.section &&
                source_name(other.name) != source_name(state.name))
                refuse("in the scanner's object, " + source_name(other.name) + " names the storage of " +
                       source_name(state.name) + " (an alias), which the check does not model");
    }

    // No global symbol but main and flex's own: one of the rules file's
    // could stand in for a library function (malloc, say) that flex's
    // code or the library calls, at any time.
    for (uint32_t i = 0; i < symbols.size(); ++i) {
        const Symbol &symbol = symbols[i];
        if (!named(symbol) || symbol.section == undefined || symbol.binding == local_binding || compiler_made(i))
            continue;
        const std::string name = source_name(symbol.name);
        if (name != "main" && flex_globals().count(name) == 0)
            refuse("the scanner's object defines " + name + ", a global symbol: one of the rules file's code "
                   "may stand in for a library function, which the check does not model (only main and "
                   "flex's own are global)");
    }

    // No function or variable of the rules file's under a name of flex's
    // (an asm label can give it one), which the checks below would take
    // for flex's own, nor under a library function's, which flex's code
    // would call instead of the library's (malloc, in yyalloc).
    for (uint32_t i = 0; i < symbols.size(); ++i) {
        const Symbol &symbol = symbols[i];
        if (!named(symbol) || symbol.section == undefined)
            continue;
        const std::string name = source_name(symbol.name);
        if (library_names().count(symbol.name) != 0)
            refuse("the scanner's object defines " + name + ", a library function's name: flex's code would "
                   "call it instead of the library's, which the check does not model");
        if (scanner_state(name) && !vocabulary::is_counter(name) && flex_globals().count(name) == 0 &&
            flex_locals().count(name) == 0)
            refuse("the scanner's object defines " + name + ", a name of flex's that flex's code does not "
                   "define: the check would take it for flex's own");
    }

    // What it takes from the libraries.
    std::set<std::string> unknown;
    for (const Symbol &symbol : symbols)
        if (symbol.section == undefined && !symbol.name.empty() && library_names().count(symbol.name) == 0)
            unknown.insert(symbol.name);
    if (!unknown.empty()) {
        std::string names;
        for (const std::string &name : unknown)
            names += (names.empty() ? "" : ", ") + name;
        refuse("the scanner's object refers to " + names + ", outside the library functions that the check "
               "knows the scanner's code to call (compiled_object.cpp): one may run code at another time than "
               "it is called (atexit, say), or write otherwise than through stdio");
    }

    // A variable of the rules file's code that starts other than zero has
    // been written before main as well: by an initialiser the compiler ran
    // while it compiled.  (Constants are not written: their sections are
    // read-only, or made so once relocated.)
    auto constant = [&](const Section &in) {
        return !(in.flags & writable) || in.name.compare(0, 12, ".data.rel.ro") == 0;
    };
    for (uint32_t i = 0; i < symbols.size(); ++i) {
        const Symbol &variable = symbols[i];
        if ((variable.type != object_type && variable.type != thread_type) || !defined(variable) ||
            scanner_state(source_name(variable.name)) || compiler_made(i))
            continue;
        const Section &in = section_of(variable);
        if (!constant(in) && in.type != no_bits)
            refuse("in the scanner's object, " + source_name(variable.name) + ", a variable of the rules "
                   "file's code, starts other than zero (in " + in.name + "): it is written before main, "
                   "which the check does not model");
    }

    // Who refers to what.  With each function and variable in a section of
    // its own, a reference to a section is one to the variable or function
    // in it; a relocation belongs to the function or variable it lies in.
    auto targets = [&](uint32_t index) {
        std::vector<uint32_t> found;
        const Symbol &symbol = symbols.at(index);
        if (symbol.type != section_type)
            return std::vector<uint32_t>{index};
        for (uint32_t i = 0; i < symbols.size(); ++i)
            if (symbols[i].section == symbol.section && named(symbols[i]))
                found.push_back(i);
        return found;
    };
    auto target_name = [&](uint32_t index) {
        const std::vector<uint32_t> in = targets(index);
        return in.empty() ? object.sections.at(symbols.at(index).section).name : source_name(symbols[in.front()].name);
    };
    auto owner = [&](const Relocation &r) -> long {
        for (uint32_t i = 0; i < symbols.size(); ++i) {
            const Symbol &s = symbols[i];
            if ((s.type == function_type || s.type == object_type || s.type == thread_type) && named(s) &&
                s.section == r.in && r.offset >= s.value && r.offset < s.value + s.size)
                return i;
        }
        return -1;
    };
    // Code in no function: what a top-level asm wrote in a section of code
    // (.init's, which runs before main, say).
    for (uint16_t in = 0; in < object.sections.size(); ++in) {
        const Section &code = object.sections[in];
        if (!(code.flags & allocated) || !(code.flags & executable))
            continue;
        std::vector<std::pair<uint64_t, uint64_t>> functions;
        for (const Symbol &f : symbols)
            if (f.type == function_type && f.section == in)
                functions.emplace_back(f.value, f.value + f.size);
        std::sort(functions.begin(), functions.end());
        uint64_t covered = 0;
        for (const auto &[from, to] : functions)
            if (from <= covered)
                covered = std::max(covered, to);
        if (covered < code.size)
            refuse("in the scanner's object, code in no function (in " + code.name + ", from byte " +
                   std::to_string(covered) + "): code given to the assembler directly (a top-level asm), "
                   "which the check does not model");
    }

    std::vector<std::set<uint32_t>> refers(symbols.size());
    for (const Relocation &r : object.relocations) {
        const Section &in = object.sections.at(r.in);
        if (!(in.flags & allocated)) // debugging information, which the program does not run
            continue;
        const std::string to = target_name(r.symbol);
        const long from = owner(r);
        if (from < 0) {
            // The unwinder's tables refer to code, and to the pointers
            // above: they run nothing of their own.
            const bool unwinder = in.name == ".eh_frame" || in.name.compare(0, 17, ".gcc_except_table") == 0;
            if (unwinder && !scanner_state(to))
                continue;
            const Symbol &target = symbols.at(r.symbol);
            if (unwinder && defined(target) && (section_of(target).flags & executable))
                continue;
            // A function's jump table (.rodata.NAME, for the function NAME)
            // holds places in that function's code, and nothing else.
            if (in.name.compare(0, 8, ".rodata.") == 0 && defined(target) &&
                std::any_of(symbols.begin(), symbols.end(), [&](const Symbol &f) {
                    return f.type == function_type && defined(f) && f.name == in.name.substr(8) &&
                           f.section == target.section;
                }))
                continue;
            refuse("in the scanner's object, a relocation in no function or variable (in " + in.name + ", to " +
                   to + "): code or data given to the assembler directly (a top-level asm), which the check "
                   "does not model");
        }
        for (uint32_t t : targets(r.symbol))
            refers[static_cast<size_t>(from)].insert(t);
        const std::string function = source_name(symbols[static_cast<size_t>(from)].name);
        if (!scanner_state(function) && scanner_state(to) && to != "yyin" && to != "yylex")
            refuse("in the scanner's object, " + function + " refers to the scanner's " + to +
                   ", which the check does not model outside the actions");
    }

    // What main reaches, through the rules file's functions and data (not
    // the scan's own code), of what the scan reaches: no variable of the
    // rules file's that the scan uses (its output block, say) is touched
    // before the scan or after it.
    auto reach = [&](const std::string &from, bool through_flex) {
        std::vector<bool> seen(symbols.size());
        std::vector<uint32_t> work;
        for (uint32_t i = 0; i < symbols.size(); ++i)
            if (defined(symbols[i]) && symbols[i].type == function_type && source_name(symbols[i].name) == from) {
                seen[i] = true;
                work.push_back(i);
            }
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            for (uint32_t to : refers[at])
                if (!seen[to]) {
                    seen[to] = true;
                    if (through_flex || !scanner_state(source_name(symbols[to].name)))
                        work.push_back(to);
                }
        }
        return seen;
    };
    const std::vector<bool> scan = reach("yylex", true), around = reach("main", false);
    for (uint32_t i = 0; i < symbols.size(); ++i) {
        const Symbol &variable = symbols[i];
        if (scan[i] && around[i] && (variable.type == object_type || variable.type == thread_type) &&
            defined(variable) && !constant(section_of(variable)) && !scanner_state(source_name(variable.name)))
            refuse("in the scanner's object, main reaches " + source_name(variable.name) + ", which the scan "
                   "uses too: the check models the scan's output and state as the actions' alone, not as "
                   "what main does before the scan or after it");
    }
}

} // namespace proof
