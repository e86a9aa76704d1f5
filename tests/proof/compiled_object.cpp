#include "compiled_object.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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
    unsigned type = 0; // STT_*
    uint16_t section = 0;
    uint64_t value = 0, size = 0;
};

struct Relocation {
    uint16_t in = 0; // the section it applies to
    uint64_t offset = 0;
    uint32_t symbol = 0;
};

struct Object {
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    std::vector<Relocation> relocations;
};

constexpr uint32_t symbol_table = 2, rela = 4, rel = 9, init_array = 14, fini_array = 15, preinit_array = 16;
constexpr unsigned object_type = 1, function_type = 2, section_type = 3, thread_type = 6;
constexpr uint32_t no_bits = 8;
constexpr uint64_t writable = 1, executable = 4;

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
                symbol.section = static_cast<uint16_t>(number(at + 6, 2));
                symbol.value = number(at + 8, 8);
                symbol.size = number(at + 16, 8);
                object.symbols.push_back(symbol);
            }
        } else if (s.type == rela || s.type == rel) {
            const uint64_t size = s.type == rela ? 24 : 16;
            for (uint64_t at = s.offset; at + size <= s.offset + s.size; at += size)
                object.relocations.push_back(
                    {static_cast<uint16_t>(s.info), number(at, 8), static_cast<uint32_t>(number(at + 8, 8) >> 32)});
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

} // namespace

void check_object(const std::string &source_path, const std::string &object_path)
{
    auto refuse = [&](const std::string &why) -> void { throw Undecided(source_path + ": " + why); };
    std::ifstream file(object_path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the scanner's object " + object_path);
    const Object object = read_object(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), refuse);

    // Code that runs before main, or after it.
    for (const Section &s : object.sections)
        for (const char *kind : {".init_array", ".preinit_array", ".ctors", ".fini_array", ".dtors"})
            if (s.name.compare(0, std::strlen(kind), kind) == 0 || s.type == init_array || s.type == fini_array ||
                s.type == preinit_array)
                refuse("the scanner's object has a " + s.name + " section: code that runs before main or "
                       "after it (a dynamic initialiser, a constructor or a destructor), which the check does "
                       "not model");

    // A variable of the rules file's code that starts other than zero has
    // been written before main as well: by an initialiser the compiler ran
    // while it compiled.  (Constants are not written: their sections are
    // read-only, or made so once relocated.)
    for (const Symbol &variable : object.symbols) {
        if ((variable.type != object_type && variable.type != thread_type) || variable.section == 0 || variable.section >= object.sections.size() ||
            scanner_state(source_name(variable.name)))
            continue;
        const Section &in = object.sections[variable.section];
        if ((in.flags & writable) && in.type != no_bits && in.name.compare(0, 12, ".data.rel.ro") != 0)
            refuse("in the scanner's object, " + source_name(variable.name) + ", a variable of the rules "
                   "file's code, starts other than zero (in " + in.name + "): it is written before main, "
                   "which the check does not model");
    }

    // A second name for the storage of the scanner's state.
    // (Not the assembler's local labels, .L..., nor the mapping symbols of
    // some processors' objects, $x and $d on arm64, which mark code and data.)
    auto named = [](const Symbol &symbol) {
        return (symbol.type == object_type || symbol.type == function_type || symbol.type == 0) &&
               !symbol.name.empty() && symbol.name.compare(0, 2, ".L") != 0 && symbol.name[0] != '$';
    };
    for (const Symbol &state : object.symbols) {
        if (!named(state) || state.section == 0 || !scanner_state(source_name(state.name)))
            continue;
        for (const Symbol &other : object.symbols)
            if (&other != &state && named(other) && other.section == state.section &&
                other.value < state.value + std::max<uint64_t>(state.size, 1) &&
                state.value < other.value + std::max<uint64_t>(other.size, 1) &&
                source_name(other.name) != source_name(state.name))
                refuse("in the scanner's object, " + source_name(other.name) + " names the storage of " +
                       source_name(state.name) + " (an alias), which the check does not model");
    }

    // What the code outside flex's functions refers to.  With each function
    // and variable in a section of its own, a reference to a section is
    // one to the variable in it.
    auto target = [&](uint32_t index) -> std::string {
        const Symbol &symbol = object.symbols.at(index);
        if (symbol.type != section_type)
            return source_name(symbol.name);
        for (const Symbol &in : object.symbols)
            if (in.section == symbol.section && named(in))
                return source_name(in.name);
        return object.sections.at(symbol.section).name;
    };
    for (const Relocation &r : object.relocations) {
        if (!(object.sections.at(r.in).flags & executable))
            continue;
        std::string function;
        for (const Symbol &f : object.symbols)
            if (f.type == function_type && f.section == r.in && r.offset >= f.value && r.offset < f.value + f.size)
                function = source_name(f.name);
        if (function.empty() || scanner_state(function))
            continue;
        const std::string to = target(r.symbol);
        if (scanner_state(to) && to != "yyin" && to != "yylex")
            refuse("in the scanner's object, " + function + " refers to the scanner's " + to +
                   ", which the check does not model outside the actions");
    }
}

} // namespace proof
