// Proves that listfilter's scanner writes the same bytes as the reference
// scanner (the plain rule table) for every input, or finds the shortest
// input on which they part: a breadth-first search over the joint states of
// the two scanners, to a fixed point.
//
//   equivalence check --program P --reference R [--launcher WORD]... PROGRAM.cpp PROGRAM.view
//                     PROGRAM.o REFERENCE.cpp REFERENCE.view REFERENCE.o [--expect OUTCOME]
//   equivalence model --program P --reference R [--launcher WORD]... PROGRAM.cpp PROGRAM.view
//                     PROGRAM.o REFERENCE.cpp REFERENCE.view REFERENCE.o SEED COUNT
//
// PROGRAM.cpp and REFERENCE.cpp are the two scanners as flex generated them
// (with the build's table options for the first); each .view is the
// compiler's view of one (compiler_view.hpp: its preprocessed text, macro
// definitions in place) and each .o its compiled object
// (compiled_object.hpp), both made by the build with the compiler, flags
// and options the program built from it is compiled with; P and R are the
// two real programs built from them, both started through the launcher's
// words when there are any (an emulator, for a build of another machine's
// programs).  "check" prints "equivalent" and the figures of the search,
// or the counterexample, or "cannot decide: " and why; with --expect
// (equivalent, counterexample or undecided) it exits 0
// when that is the outcome, else it exits 0 only on "equivalent".  "model"
// holds the model itself to the real programs: on COUNT random listings
// from SEED, the outputs the model gives for each scanner must be the
// programs'.
//
// What the check reads.  Both DFAs and every rule's action come from the
// generated sources (scanner_tables.cpp): flex's fast tables (-CF) or its
// default compressed ones, with byte classes; which of their lines are the
// rules file's code, flex's line markers say.  The statements the actions
// may be made of, and what each is, are listed once, in vocabulary.cpp.
// What the macros they rest on are, where yylex is compiled, comes from the
// compiler's view (compiler_view.cpp), not from the rules file's text, and
// what the text can hide from both (a name given in a string, code that
// runs before main), from the compiled object (compiled_object.cpp).  All
// three read C text with one lexer, which reads it as the compiler does
// after its first phases (a lone CR a line end, line splices joined,
// comments one space, a quote a digit separator only in a number), and
// one parser of expressions (c_text.cpp).  The two scanners' byte
// classes are joined; no DFA and no action can tell two bytes of one joint
// class apart, so the search feeds classes.  NUL's class is the one flex's
// NUL transition takes (NUL is its end-of-buffer mark).
//
// The reference's state is kept exactly: its start condition, line-start
// flag, header count (up to one past the largest threshold) and the bytes
// read past the start of its current match; matching follows flex: longest
// match, the earlier rule on a tie, backing up to the last accepting prefix
// and scanning the rest again.  The program's scanner must never back up
// (every DFA state after a start accepts; the check refuses otherwise), so
// its match is all its pending text, and its state is abstract: start
// condition, flag at the match start, count, DFA state, pending length, the
// trailing spaces up to four, whether all pending bytes are spaces, whether
// the last is LF.  The bytes an action gives back (yyless) that are not
// known from those are the classes their offset can hold on some path to
// the DFA state, every combination explored, intersected with what the
// reference's exact state knows of the same positions: over-approximated,
// so a "difference" may be a false alarm, never a false proof.
//
// Outputs are symbolic: a copy of an input position, or a literal byte.
// Two agree when they copy the same position, or when both bytes are known
// and equal.  What one scanner has written and the other not yet is the
// lag, held with positions relative to the bytes read so far; a copy the
// other scanner can no longer make turns into its byte when it is known.
// At every state the end of input is tried too.  Every difference is run
// on the two real programs before it is reported as a counterexample; one
// they do not confirm makes the check answer "cannot decide".
//
// What the proof rests on.  It proves the two DFAs and actions that flex
// generated equivalent under a model of flex's driver; outside it are
//   - flex's own driver (yylex's C code: matching, yyless, yy_set_bol,
//     BEGIN, the end-of-buffer and NUL handling), taken to do what flex's
//     manual says;
//   - buffer refills: a match that spans a refill of the input buffer is
//     taken to match as in one buffer, whatever the block sizes
//     (YY_BUF_SIZE, YY_READ_BUF_SIZE) within the bounds checked below;
//   - the helpers' C bodies: each helper of vocabulary.cpp, and the ECHO
//     macro, is taken to do what the vocabulary says it does, and the
//     output block to reach standard output in order;
//   - the input hook (YY_INPUT and read_block): taken to hand the scanner
//     the listing's bytes in order, in blocks of at least one byte, to end
//     it at its end, and to write nothing but the output block (its code
//     is compiled into yylex, where the object cannot tell it from an
//     action's);
//   - main's control flow: it is taken to run the one scan the check sees
//     it call (yylex), on the listing (yyin), and to write to standard
//     output nothing of its own through the C library;
//   - what code does with an address: pointer arithmetic, or any other
//     undefined behaviour, that reaches flex's state from a variable of the
//     program's (its place, by the object's layout, is beyond any check of
//     the source or the object);
//   - input and output: read and write errors, the close, the listing guard
//     (the fault tests cover those);
//   - the compiler's code: the proof reads the generated source, the
//     preprocessor's output for it and an object compiled from it as the
//     program is, not the program's binary.
// The model is held to the real programs on random listings ("model"), and
// every counterexample is run on them.
//
// What a change of the rules must keep to for the proof to apply (else it
// answers "cannot decide" and says what it met); a variant of the proof's
// own rules file (tests/proof/CMakeLists.txt) shows each refused:
//   - the table layout: flex's fast (-CF) or default compressed tables,
//     with byte classes (-Ce), 8-bit, and flex's line markers (no %option
//     noline);
//   - the program's scanner never backs up, and every match is bounded (no
//     cycle in either DFA);
//   - no REJECT, yymore or trailing context;
//   - the actions are made of the statements of vocabulary.cpp, the
//     program's of those that write through its output block, the
//     reference's of those that write through stdio; their expressions of
//     decimal numbers, the vocabulary's terms, + - * / and parentheses, no
//     cast, and within int;
//   - as the compiler reads the text after its first phases (a lone CR
//     ends a line, a quote outside a number opens a literal): no
//     preprocessor directive in an action, in either spelling ("#", "%:"),
//     no line a backslash continues there (blanks before the line end
//     too), no raw string literal, nothing between two rules but comments,
//     and nothing at the start of yylex but comments;
//   - in the C that flex copies from the rules file (read there outside
//     the rules section, whose flex's syntax, patterns and definitions,
//     the compiler never sees; the rules section as the generated source
//     holds it) or in a header of its own: no trigraph outside comments,
//     and no ??/ (the compiler reads one only with flags the proof does
//     not see), no line directive (the view tells where a line comes from
//     by line markers; in the rules section only flex's stand, where flex
//     writes them), no pragma but those known to change nothing (once, GCC
//     and clang diagnostic, GCC visibility, message), no pragma operator
//     and no raw string literal; and no macro the rules file's code uses
//     can make a pragma or paste tokens: the view shows no push_macro or
//     pop_macro, however made;
//   - as the compiler sees it: the rules file's code (its %top block
//     included, and any header of the project's it includes) defines no
//     macro but ECHO, the input hook YY_INPUT and the block sizes, each
//     once, and undefines none; where yylex is compiled, every macro of
//     flex's is flex's own, not a header's, but for those; no name the
//     actions use is a macro of a header's; ECHO is flex's own in a
//     scanner whose actions write through stdio, and the vocabulary's in
//     one whose actions write through the output block; YY_INPUT, expanded,
//     names no part of the scanner's state but yyin; each block size is an
//     integer constant from 1 to 2^30;
//   - outside the actions, the rules file's code (its helpers, main), its
//     macros expanded, names nothing of the scanner's (yy..., YY...) but
//     yyin and one call of yylex, and the header counter only in its
//     declaration (vocabulary.cpp): so BEGIN in main before the scan is
//     refused;
//   - in the compiled object (compiled_object.hpp says what it shows):
//     nothing runs before main or after it (no .init_array or the like, no
//     ifunc, no library call outside a short list, atexit say, no global
//     symbol but main and flex's, no definition under a library function's
//     name or a name of flex's that flex does not define, no variable of
//     the rules file's own that starts other than zero but constants and
//     the unwinder's pointers), no symbol lies in the storage of flex's
//     state, no function or variable but flex's refers to flex's state but
//     yyin and yylex, no code or reference lies outside a function or
//     variable (a top-level asm), and main reaches no variable of the rules
//     file's that the scan uses.
// A new helper or statement form needs its entry in vocabulary.cpp and its
// model in the Interpreter below.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <climits>
#include <unordered_map>
#include <vector>

#include "harness.hpp"
#include "listings.hpp"
#include "scanner_tables.hpp"
#include "splitmix.hpp"
#include "tally.hpp"

using proof::Expr;
using proof::Scanner;
using proof::Statement;
using proof::Undecided;

namespace {

using Mask = uint32_t;
constexpr Mask all_classes = ~Mask{0};

// A state or branch no input reaches: what the abstraction knows of a
// position contradicts what the reference knows of it.
struct Infeasible {};

// The joint byte classes of the two scanners.
struct Classes {
    int count = 0;
    std::array<int, 256> of{};
    std::vector<std::string> members; // bytes, the most readable first
    std::vector<int> program_own, reference_own;
    int space = -1, lf = -1;

    Mask bit(int c) const { return Mask{1} << c; }
    // The byte, when MASK is one class of one byte.
    bool single_byte(Mask mask, unsigned char &byte) const
    {
        if (mask == 0 || (mask & (mask - 1)) != 0)
            return false;
        int c = __builtin_ctz(mask);
        if (c >= count || members[static_cast<size_t>(c)].size() != 1)
            return false;
        byte = static_cast<unsigned char>(members[static_cast<size_t>(c)][0]);
        return true;
    }
    Mask of_byte(unsigned char b) const { return bit(of[b]); }
    // Joint classes whose own class (in a scanner) is in OWN.
    Mask from_own(const std::vector<int> &own_of, const std::vector<bool> &own) const
    {
        Mask m = 0;
        for (int c = 0; c < count; ++c)
            if (own[static_cast<size_t>(own_of[static_cast<size_t>(c)])])
                m |= bit(c);
        return m;
    }
};

int readability(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return 0;
    if (b >= '0' && b <= '9')
        return 1;
    if (b >= 0x21 && b < 0x7F)
        return 2;
    return 3;
}

Classes join(const Scanner &program, const Scanner &reference)
{
    Classes classes;
    std::map<std::pair<int, int>, int> number;
    for (int b = 0; b < 256; ++b) {
        auto key = std::make_pair(program.byte_class[b], reference.byte_class[b]);
        auto [it, fresh] = number.emplace(key, classes.count);
        if (fresh) {
            ++classes.count;
            classes.members.emplace_back();
            classes.program_own.push_back(key.first);
            classes.reference_own.push_back(key.second);
        }
        classes.of[b] = it->second;
        classes.members[static_cast<size_t>(it->second)] += static_cast<char>(b);
    }
    if (classes.count > 32)
        throw Undecided("more than 32 joint byte classes (" + std::to_string(classes.count) + ")");
    for (std::string &m : classes.members)
        std::stable_sort(m.begin(), m.end(), [](char a, char b) {
            return readability(static_cast<unsigned char>(a)) < readability(static_cast<unsigned char>(b));
        });
    classes.space = classes.of[' '];
    classes.lf = classes.of['\n'];
    return classes;
}

// One byte of output: a copy of the input position AGE bytes back from the
// bytes read so far (AGE 0: a position no scanner can copy any more), whose
// class is in MASK, or a literal byte.
struct OutByte {
    uint16_t age = 0;
    bool literal = false;
    unsigned char byte = 0;
    Mask mask = all_classes;
};
using OutBytes = std::vector<OutByte>;

// ---- the actions ----

struct Effects {
    int keep = 0; // yyleng after the action: the rest goes back to the input
    int condition = 0;
    bool bol = false;
    long count = 0;
    OutBytes out;
};

// What is known of the match's bytes, by offset: with PRECISE, the classes
// its DFA paths allow as well (dearer, so only asked when the rest leaves a
// question); and the age of an offset.
// (Template parameters where they are passed: the search asks them at
// every byte of every match.)

struct Interpreter {
    const Scanner &scanner;
    const Classes &classes;

    // The value of E in STATEMENT, on a match of YYLENG bytes.
    template <class Knowledge>
    long eval(const Expr &e, int yyleng, const Knowledge &know, const std::string &statement) const
    {
        auto term = [&](char op) -> long {
            if (op == 'L')
                return yyleng;
            // The spaces, up to four, that end the match (vocabulary.cpp).
            long n = 0;
            while (n < 4) {
                long at = yyleng - 1 - n;
                if (at < 0)
                    throw Undecided("the count of spaces given back reads before the match");
                Mask m = know(static_cast<int>(at), false);
                if (m != classes.bit(classes.space) && (m & classes.bit(classes.space)) != 0)
                    m = know(static_cast<int>(at), true);
                if (m == classes.bit(classes.space))
                    ++n;
                else if ((m & classes.bit(classes.space)) == 0)
                    break;
                else
                    throw Undecided("the count of spaces given back meets a byte the check cannot tell");
            }
            return n;
        };
        try {
            return proof::evaluate(e, term);
        } catch (const Undecided &error) {
            throw Undecided(scanner.path + ": " + error.what() + ", in " + statement);
        }
    }

    // Runs rule RULE's action on a match of N bytes.
    template <class Knowledge, class AgeOf>
    Effects run(int rule, int n, const Knowledge &know, const AgeOf &age_of, int condition, bool last_is_lf,
                long count) const
    {
        Effects effects;
        effects.keep = n;
        effects.out.reserve(static_cast<size_t>(n) + 8); // most actions write no more than they match
        effects.condition = condition;
        effects.bol = last_is_lf; // YY_RULE_SETUP, from the last byte matched
        effects.count = count;
        std::map<int, unsigned char> written; // bytes of the match an action changed
        int yyleng = n;
        auto copy = [&](int from, int length, const std::string &statement) {
            if (from < 0 || length < 0 || from + length > yyleng)
                throw Undecided(scanner.path + ": rule " + std::to_string(rule) + " copies outside its match: " + statement);
            for (int i = from; i < from + length; ++i) {
                OutByte t;
                auto w = written.find(i);
                if (w != written.end()) {
                    t.literal = true;
                    t.byte = w->second;
                } else {
                    t.age = static_cast<uint16_t>(age_of(i));
                    t.mask = know(i, false);
                    if (t.mask == 0)
                        throw Infeasible{};
                }
                effects.out.push_back(t);
            }
        };
        auto literal = [&](unsigned char b) {
            OutByte t;
            t.literal = true;
            t.byte = b;
            effects.out.push_back(t);
        };
        for (const Statement &statement : scanner.actions[static_cast<size_t>(rule)]) {
            switch (statement.kind) {
            case Statement::yyless: {
                long v = eval(*statement.a, yyleng, know, statement.text);
                if (v < 0 || v > yyleng)
                    throw Undecided(scanner.path + ": rule " + std::to_string(rule) + " gives back outside its match: " +
                                    statement.text + " with yyleng " + std::to_string(yyleng));
                yyleng = static_cast<int>(v);
                break;
            }
            case Statement::set_bol: effects.bol = eval(*statement.a, yyleng, know, statement.text) != 0; break;
            case Statement::begin: effects.condition = statement.condition; break;
            case Statement::echo: copy(0, yyleng, statement.text); break;
            case Statement::literal:
                for (char c : statement.bytes)
                    literal(static_cast<unsigned char>(c));
                break;
            case Statement::slice:
                copy(static_cast<int>(eval(*statement.a, yyleng, know, statement.text)),
                     static_cast<int>(eval(*statement.b, yyleng, know, statement.text)), statement.text);
                break;
            case Statement::text_line: {
                long from = eval(*statement.a, yyleng, know, statement.text), through = eval(*statement.b, yyleng, know, statement.text);
                if (from < 0 || through < 1 || from + through > yyleng)
                    throw Undecided(scanner.path + ": rule " + std::to_string(rule) + " writes outside its match: " +
                                    statement.text);
                written[static_cast<int>(from + through - 1)] = '\n';
                copy(static_cast<int>(from), static_cast<int>(through), statement.text);
                break;
            }
            case Statement::line_ends: {
                long v = eval(*statement.a, yyleng, know, statement.text);
                if (v < 0 || v > 1000000)
                    throw Undecided(scanner.path + ": rule " + std::to_string(rule) + " writes " + std::to_string(v) +
                                    " line ends: " + statement.text);
                for (long i = 0; i < v; ++i)
                    literal('\n');
                break;
            }
            case Statement::counter:
                effects.count = std::min(effects.count + 1, scanner.count_cap);
                if (effects.count > statement.number)
                    effects.condition = statement.condition;
                break;
            case Statement::jam:
                throw Undecided(scanner.path + ": the scanner jams (no rule matches) in start condition " +
                                scanner.condition_name(condition));
            }
        }
        if (!written.empty() && written.rbegin()->first >= yyleng)
            throw Undecided(scanner.path + ": rule " + std::to_string(rule) + " gives back a byte it changed");
        effects.keep = yyleng;
        return effects;
    }
};

// ---- the reference: kept exactly ----

struct RefState {
    uint8_t condition = 0;
    bool bol = true;
    uint8_t count = 0;
    std::vector<uint8_t> pending; // joint classes of the bytes read past the match start
};

// Feeds CLASSES (the pending bytes and what comes after them, the last one
// the newest byte read) to the reference; with END, the input ends after
// them.  Returns the state and appends the output.
struct ReferenceModel {
    const Scanner &scanner;
    const Classes &classes;

    RefState feed(const RefState &from, std::vector<uint8_t> queue, bool end, OutBytes &out) const
    {
        Interpreter act{scanner, classes};
        RefState state = from;
        size_t q = 0;
        int stall = 0;
        for (;;) {
            int dfa = scanner.start_state(state.condition, state.bol);
            int longest = 0, rule = 0;
            size_t j = q;
            while (j < queue.size()) {
                int to = scanner.step(dfa, classes.reference_own[queue[j]]);
                if (to < 0)
                    break;
                dfa = to;
                ++j;
                if (scanner.accept[static_cast<size_t>(dfa)]) {
                    longest = static_cast<int>(j - q);
                    rule = scanner.accept[static_cast<size_t>(dfa)];
                }
            }
            if (j == queue.size() && !end) {
                state.pending.assign(queue.begin() + static_cast<long>(q), queue.end());
                return state;
            }
            if (q == queue.size()) {
                state.pending.clear();
                return state;
            }
            if (longest == 0)
                throw Undecided(scanner.path + ": the reference jams");
            size_t remaining = queue.size() - q;
            auto know = [&](int i, bool) { return classes.bit(queue[q + static_cast<size_t>(i)]); };
            auto age = [&](int i) { return static_cast<int>(remaining) - i; };
            Effects effects = act.run(rule, longest, know, age, state.condition,
                                 queue[q + static_cast<size_t>(longest) - 1] == classes.lf, state.count);
            out.insert(out.end(), effects.out.begin(), effects.out.end());
            if (effects.keep == 0 && ++stall > 64)
                throw Undecided(scanner.path + ": the reference loops for ever without reading on");
            if (effects.keep > 0)
                stall = 0;
            state.condition = static_cast<uint8_t>(effects.condition);
            state.bol = effects.bol;
            state.count = static_cast<uint8_t>(effects.count);
            q += static_cast<size_t>(effects.keep);
        }
    }
};

// ---- the program's scanner: abstract ----

struct ProgState {
    uint8_t condition = 0;
    bool bol = true; // at the match start, or now when nothing is pending
    uint8_t count = 0;
    uint8_t trailing_spaces = 0; // up to four
    bool all_spaces = false;
    bool last_is_lf = false;
    uint16_t dfa = 0;
    uint16_t n = 0; // pending bytes
};

// The classes each offset of a pending text can hold, on some path from a
// start to a DFA state: forward and backward reachability, cached.
class PathClasses {
public:
    PathClasses(const Scanner &scanner, const Classes &classes) : scanner_(scanner), classes_(classes) {}

    Mask at(int start, int state, int n, int offset)
    {
        uint64_t key = (((static_cast<uint64_t>(start) * 65536 + static_cast<uint64_t>(state)) * 65536 +
                         static_cast<uint64_t>(n)) << 16) + static_cast<uint64_t>(offset);
        auto hit = cache_.find(key);
        if (hit != cache_.end())
            return hit->second;
        const std::vector<bool> &from = forward(start, offset);
        const std::vector<bool> &to = backward(state, n - 1 - offset);
        std::vector<bool> own(static_cast<size_t>(scanner_.own_classes), false);
        for (int t = 0; t < scanner_.states; ++t)
            if (from[static_cast<size_t>(t)])
                for (int c = 0; c < scanner_.own_classes; ++c) {
                    int u = scanner_.step(t, c);
                    if (u >= 0 && to[static_cast<size_t>(u)])
                        own[static_cast<size_t>(c)] = true;
                }
        Mask m = classes_.from_own(classes_.program_own, own);
        cache_[key] = m;
        return m;
    }

private:
    const std::vector<bool> &forward(int start, int steps)
    {
        auto &levels = forward_[start];
        if (levels.empty()) {
            levels.emplace_back(static_cast<size_t>(scanner_.states), false);
            levels[0][static_cast<size_t>(start)] = true;
        }
        while (static_cast<int>(levels.size()) <= steps) {
            std::vector<bool> next(static_cast<size_t>(scanner_.states), false);
            const std::vector<bool> &last = levels.back();
            for (int t = 0; t < scanner_.states; ++t)
                if (last[static_cast<size_t>(t)])
                    for (int c = 0; c < scanner_.own_classes; ++c) {
                        int u = scanner_.step(t, c);
                        if (u >= 0)
                            next[static_cast<size_t>(u)] = true;
                    }
            levels.push_back(std::move(next));
        }
        return levels[static_cast<size_t>(steps)];
    }
    const std::vector<bool> &backward(int state, int steps)
    {
        auto &levels = backward_[state];
        if (levels.empty()) {
            levels.emplace_back(static_cast<size_t>(scanner_.states), false);
            levels[0][static_cast<size_t>(state)] = true;
        }
        while (static_cast<int>(levels.size()) <= steps) {
            std::vector<bool> next(static_cast<size_t>(scanner_.states), false);
            const std::vector<bool> &last = levels.back();
            for (int t = 0; t < scanner_.states; ++t)
                for (int c = 0; c < scanner_.own_classes; ++c) {
                    int u = scanner_.step(t, c);
                    if (u >= 0 && last[static_cast<size_t>(u)]) {
                        next[static_cast<size_t>(t)] = true;
                        break;
                    }
                }
            levels.push_back(std::move(next));
        }
        return levels[static_cast<size_t>(steps)];
    }
    const Scanner &scanner_;
    const Classes &classes_;
    std::unordered_map<uint64_t, Mask> cache_;
    std::map<int, std::vector<std::vector<bool>>> forward_, backward_;
};

// What a branch of the program's step knows of each position, by age: its
// stored pending text (abstract), then the bytes it fed itself.
struct ProgKnowledge {
    ProgState stored;
    int shift = 0;                              // 1 when a byte was read in the step
    std::vector<std::pair<int, uint8_t>> fed;   // (age, class)
    std::function<Mask(const ProgState &, int, bool)> abstract; // stored state, offset, precise
    std::function<Mask(int)> window;            // what the reference knows, by age

    Mask operator()(int age, bool precise = true) const
    {
        if (age <= 0)
            return all_classes;
        Mask m = window(age);
        for (auto it = fed.rbegin(); it != fed.rend(); ++it)
            if (it->first == age)
                return m & (Mask{1} << it->second);
        int offset = stored.n + shift - age;
        if (offset >= 0 && offset < stored.n)
            m &= abstract(stored, offset, precise);
        return m;
    }
};

struct ProgResult {
    ProgState state;
    OutBytes out;
    ProgKnowledge know;
};

struct ProgramModel {
    const Scanner &scanner;
    const Classes &classes;
    PathClasses &paths;

    Mask abstract(const ProgState &p, int i, bool precise) const
    {
        Mask m = precise ? paths.at(scanner.start_state(p.condition, p.bol), p.dfa, p.n, i) : all_classes;
        Mask sp = classes.bit(classes.space), lf = classes.bit(classes.lf);
        if (p.all_spaces) {
            m &= sp;
        } else {
            if (i >= p.n - p.trailing_spaces)
                m &= sp;
            if (p.trailing_spaces < 4 && i == p.n - 1 - p.trailing_spaces)
                m &= ~sp;
        }
        if (i == p.n - 1)
            m &= p.last_is_lf ? lf : ~lf;
        return m;
    }

    // One branch of a step: the state so far, the bytes still to feed it
    // (QUEUE from AT), its output so far, and what it fed itself.
    struct Work {
        ProgState state;
        int abstract_part; // leading pending bytes known only from the stored state
        std::vector<uint8_t> suffix; // the pending bytes after those, by class
        std::vector<uint8_t> queue;
        size_t at = 0;
        OutBytes out;
        std::vector<std::pair<int, uint8_t>> fed;
        int stall = 0;
    };

    // The step from STORED on NEW_CLASS (none: -1), the input ending after
    // it with END.  WINDOW: what the reference knows of each age.
    std::vector<ProgResult> feed(const ProgState &stored, int new_class, bool end,
                                 const std::function<Mask(int)> &window) const
    {
        std::vector<ProgResult> results;
        Work work;
        work.state = stored;
        work.abstract_part = stored.n;
        if (new_class >= 0) {
            work.queue.push_back(static_cast<uint8_t>(new_class));
            work.fed.emplace_back(1, static_cast<uint8_t>(new_class));
        }
        ProgKnowledge base;
        base.stored = stored;
        base.shift = new_class >= 0 ? 1 : 0;
        base.abstract = [this](const ProgState &p, int i, bool precise) { return abstract(p, i, precise); };
        base.window = window;
        go(std::move(work), end, base, results);
        return results;
    }

    // Runs WORK to the end of the step: each match it meets is acted on,
    // each combination of the classes the bytes it gives back may hold a
    // branch of its own; each branch's end goes to RESULTS.
    void go(Work work, bool end, const ProgKnowledge &base, std::vector<ProgResult> &results) const
    {
        for (;;) {
            if (!extend(work, end)) {
                results.push_back(stored(std::move(work), base));
                return;
            }
            // The match is the whole pending text.
            const int n = work.state.n;
            const int remaining = static_cast<int>(work.queue.size() - work.at);
            const int rule = scanner.accept[work.state.dfa];
            auto age_of = [&](int i) { return remaining + n - i; };
            ProgKnowledge partial = base;
            partial.fed = work.fed;
            auto know = [&](int i, bool precise) -> Mask {
                if (i >= work.abstract_part)
                    return classes.bit(work.suffix[static_cast<size_t>(i - work.abstract_part)]);
                return partial(age_of(i), precise);
            };
            Effects effects;
            try {
                effects = Interpreter{scanner, classes}.run(rule, n, know, age_of, work.state.condition,
                                                            work.state.last_is_lf, work.state.count);
            } catch (const Infeasible &) {
                return;
            }
            if (effects.keep == 0 && ++work.stall > 64)
                throw Undecided(scanner.path + ": the scanner loops for ever without reading on");
            if (effects.keep > 0)
                work.stall = 0;
            std::vector<std::vector<uint8_t>> choices;
            if (!given_back(rule, n, effects.keep, know, choices))
                return; // no input gets here
            Work next;
            next.state.condition = static_cast<uint8_t>(effects.condition);
            next.state.bol = effects.bol;
            next.state.count = static_cast<uint8_t>(effects.count);
            next.abstract_part = 0;
            next.out = std::move(work.out);
            next.out.insert(next.out.end(), effects.out.begin(), effects.out.end());
            next.stall = work.stall;
            const std::vector<uint8_t> rest(work.queue.begin() + static_cast<long>(work.at), work.queue.end());
            std::vector<size_t> pick(choices.size(), 0);
            for (;;) {
                Work branch = next;
                branch.fed = work.fed;
                for (size_t j = 0; j < choices.size(); ++j) {
                    uint8_t c = choices[j][pick[j]];
                    branch.queue.push_back(c);
                    branch.fed.emplace_back(age_of(effects.keep + static_cast<int>(j)), c);
                }
                branch.queue.insert(branch.queue.end(), rest.begin(), rest.end());
                if (choices.empty()) {
                    work = std::move(branch);
                    break;
                }
                go(std::move(branch), end, base, results);
                size_t j = 0;
                while (j < pick.size() && ++pick[j] == choices[j].size())
                    pick[j++] = 0;
                if (j == pick.size())
                    return;
            }
        }
    }

    // Feeds WORK's queued bytes to its DFA while it goes on: true when the
    // pending text is a match to act on now (the DFA stops on the next
    // byte, or the input ends), false when the step ends with it pending.
    bool extend(Work &work, bool end) const
    {
        for (; work.at < work.queue.size(); ++work.at) {
            const uint8_t c = work.queue[work.at];
            ProgState &p = work.state;
            const int from = p.n == 0 ? scanner.start_state(p.condition, p.bol) : p.dfa;
            const int to = scanner.step(from, classes.program_own[c]);
            if (to < 0) {
                if (p.n == 0)
                    throw Undecided(scanner.path + ": the scanner jams: no rule matches in start condition " +
                                    scanner.condition_name(p.condition));
                return true;
            }
            if (p.n == 65535)
                throw Undecided(scanner.path + ": a match longer than 65535 bytes");
            p.dfa = static_cast<uint16_t>(to);
            p.all_spaces = (p.n == 0 || p.all_spaces) && c == classes.space;
            p.trailing_spaces = c == classes.space ? static_cast<uint8_t>(std::min(p.trailing_spaces + 1, 4)) : 0;
            p.last_is_lf = c == classes.lf;
            ++p.n;
            work.suffix.push_back(c);
        }
        return end && work.state.n > 0;
    }

    // The end of a branch: its state as the search stores it.
    ProgResult stored(Work work, const ProgKnowledge &base) const
    {
        ProgState p = work.state;
        if (p.n == 0) {
            p.dfa = 0;
            p.trailing_spaces = 0;
            p.all_spaces = false;
            p.last_is_lf = false;
        }
        ProgKnowledge know = base;
        know.fed = std::move(work.fed);
        return {p, std::move(work.out), std::move(know)};
    }

    // The classes each byte that rule RULE's action gives back (offsets KEEP
    // to N of its match) may hold, in CHOICES: false when one can hold none.
    template <class Knowledge>
    bool given_back(int rule, int n, int keep, const Knowledge &know,
                    std::vector<std::vector<uint8_t>> &choices) const
    {
        size_t combinations = 1;
        for (int i = keep; i < n; ++i) {
            Mask m = know(i, false);
            if ((m & (m - 1)) != 0)
                m = know(i, true);
            std::vector<uint8_t> options;
            for (int c = 0; c < classes.count; ++c)
                if (m & classes.bit(c))
                    options.push_back(static_cast<uint8_t>(c));
            if (options.empty())
                return false;
            combinations *= options.size();
            if (combinations > 4096)
                throw Undecided(scanner.path + ": rule " + std::to_string(rule) +
                                " gives back bytes of too many possible classes");
            choices.push_back(std::move(options));
        }
        return true;
    }
};

// ---- the joint search ----

// A run of output bytes, as the lag holds them: LENGTH copies of the
// positions AGE, AGE - 1, ... (AGE 0: as many positions no scanner can copy
// any more), each of a class in MASK; or LENGTH times one literal byte.
struct OutRun {
    uint16_t age = 0;
    uint16_t length = 0;
    bool literal = false;
    unsigned char byte = 0;
    Mask mask = all_classes;

    OutByte front() const
    {
        OutByte t;
        t.age = age;
        t.literal = literal;
        t.byte = byte;
        t.mask = mask;
        return t;
    }
    void drop(int n)
    {
        if (!literal && age != 0)
            age = static_cast<uint16_t>(age - n);
        length = static_cast<uint16_t>(length - n);
    }
};
using OutRuns = std::vector<OutRun>;

// Appends T (or the run R) to RUNS, lengthening the last run when it goes on.
void append(OutRuns &runs, const OutRun &r)
{
    if (!runs.empty()) {
        OutRun &last = runs.back();
        bool goes_on = last.literal == r.literal && last.mask == r.mask &&
                       (r.literal ? last.byte == r.byte
                                  : (last.age == 0 ? r.age == 0 : r.age != 0 && last.age - last.length == r.age));
        if (goes_on && last.length + r.length <= 65535) {
            last.length = static_cast<uint16_t>(last.length + r.length);
            return;
        }
    }
    runs.push_back(r);
}

void append(OutRuns &runs, const OutByte &t)
{
    OutRun r;
    r.age = t.age;
    r.length = 1;
    r.literal = t.literal;
    r.byte = t.byte;
    r.mask = t.literal ? all_classes : t.mask;
    append(runs, r);
}

struct Joint {
    RefState ref;
    ProgState prog;
    uint8_t side = 0; // 0: no lag; 1: the reference has written more; 2: the program has
    OutRuns lag;
};

std::string key_of(const Joint &j)
{
    std::string key;
    key.reserve(32 + j.ref.pending.size() + 10 * j.lag.size());
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            key += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(j.ref.condition, 1);
    put(j.ref.bol, 1);
    put(j.ref.count, 1);
    put(j.ref.pending.size(), 2);
    for (uint8_t c : j.ref.pending)
        put(c, 1);
    const ProgState &p = j.prog;
    put(p.condition, 1);
    put(p.bol, 1);
    put(p.count, 1);
    put(p.trailing_spaces, 1);
    put(p.all_spaces, 1);
    put(p.last_is_lf, 1);
    put(p.dfa, 2);
    put(p.n, 2);
    put(j.side, 1);
    for (const OutRun &r : j.lag) {
        put(r.literal, 1);
        put(r.length, 2);
        if (r.literal) {
            put(r.byte, 1);
        } else {
            put(r.age, 2);
            put(r.mask, 4);
        }
    }
    return key;
}

// Whether the two bytes are the same: a copy of one position, or known bytes.
bool same(const OutByte &ref, const OutByte &prog, const Classes &classes, const std::function<Mask(int)> &know)
{
    if (!ref.literal && !prog.literal && ref.age != 0 && ref.age == prog.age)
        return true;
    unsigned char a = 0, b = 0;
    bool known_a = ref.literal, known_b = prog.literal;
    if (ref.literal)
        a = ref.byte;
    else
        known_a = classes.single_byte(ref.mask & know(ref.age), a);
    if (prog.literal)
        b = prog.byte;
    else
        known_b = classes.single_byte(prog.mask & know(prog.age), b);
    return known_a && known_b && a == b;
}

class Search {
public:
    Search(const Scanner &program, const Scanner &reference, const Classes &classes)
        : classes_(classes), paths_(program, classes),
          prog_model_{program, classes, paths_}, ref_model_{reference, classes}
    {
    }

    // A candidate counterexample: the classes of its input.
    struct Candidate {
        std::vector<uint8_t> input;
        std::string why;
    };

    // Runs the search, a level (one more byte of input) at a time; returns
    // the candidates found by the first level that finds any (inputs of
    // that level's length, or one more byte), none at the fixed point.
    std::vector<Candidate> run()
    {
        Joint start;
        start.ref.condition = 0;
        start.prog.condition = 0;
        add(start, -1, 0);
        std::vector<Candidate> found;
        size_t level_end = states_.size();
        for (size_t i = 0; i < states_.size(); ++i) {
            if (i == level_end) {
                if (!found.empty())
                    return found;
                level_end = states_.size();
            }
            expand(i, found);
        }
        return found;
    }

    size_t states() const { return states_.size(); }
    int deepest() const { return deepest_; }

private:
    struct Node {
        Joint joint;
        int32_t parent;
        uint8_t via;
        uint16_t depth;
    };

    std::vector<uint8_t> path(size_t i) const
    {
        std::vector<uint8_t> p;
        for (int32_t at = static_cast<int32_t>(i); nodes_[static_cast<size_t>(at)].parent >= 0;
             at = nodes_[static_cast<size_t>(at)].parent)
            p.push_back(nodes_[static_cast<size_t>(at)].via);
        std::reverse(p.begin(), p.end());
        return p;
    }

    void add(const Joint &j, int32_t parent, uint8_t via)
    {
        std::string key = key_of(j);
        auto [it, fresh] = index_.emplace(std::move(key), static_cast<uint32_t>(nodes_.size()));
        if (!fresh)
            return;
        uint16_t depth = parent < 0 ? 0 : static_cast<uint16_t>(nodes_[static_cast<size_t>(parent)].depth + 1);
        deepest_ = std::max(deepest_, static_cast<int>(depth));
        nodes_.push_back({j, parent, via, depth});
        states_.push_back(nodes_.size() - 1);
        if (nodes_.size() > 50000000)
            throw Undecided("no fixed point within 50 million joint states");
    }

    void expand(size_t i, std::vector<Candidate> &found)
    {
        const Joint here = nodes_[i].joint;
        step(i, here, -1, found);
        for (int c = 0; c < classes_.count; ++c)
            step(i, here, c, found);
    }

    // One step from HERE: a byte of class C is read, or (C < 0) the input ends.
    void step(size_t i, const Joint &here, int c, std::vector<Candidate> &found)
    {
        const bool end = c < 0;
        const int shift = end ? 0 : 1;
        OutBytes ref_out;
        std::vector<uint8_t> queue = here.ref.pending;
        if (!end)
            queue.push_back(static_cast<uint8_t>(c));
        const std::vector<uint8_t> &known = queue; // the reference's exact bytes, newest last
        auto window = [&](int age) -> Mask {
            if (age <= 0 || static_cast<size_t>(age) > known.size())
                return all_classes;
            return classes_.bit(known[known.size() - static_cast<size_t>(age)]);
        };
        RefState ref = ref_model_.feed(here.ref, queue, end, ref_out);
        std::vector<ProgResult> branches = prog_model_.feed(here.prog, c, end, window);
        for (ProgResult &branch : branches) {
            Joint next;
            next.ref = ref;
            next.prog = branch.state;
            auto know = [&](int age) { return branch.know(age); };
            // The lag, one byte older, then each side's new output.
            OutRuns ref_side, prog_side;
            for (OutRun r : here.lag) {
                if (!r.literal && r.age != 0)
                    r.age = static_cast<uint16_t>(r.age + shift);
                (here.side == 1 ? ref_side : prog_side).push_back(r);
            }
            for (const OutByte &t : ref_out)
                append(ref_side, t);
            for (const OutByte &t : branch.out)
                append(prog_side, t);
            size_t ref_front = 0, prog_front = 0;
            const bool differ = !agree(ref_side, prog_side, ref_front, prog_front, know);
            const bool ref_more = ref_front < ref_side.size(), prog_more = prog_front < prog_side.size();
            if (differ || (end && (ref_more || prog_more))) {
                Candidate candidate;
                candidate.input = path(i);
                if (!end)
                    candidate.input.push_back(static_cast<uint8_t>(c));
                candidate.why = differ ? "the outputs part" : "one output is longer";
                found.push_back(std::move(candidate));
                continue;
            }
            if (end)
                continue;
            next.side = ref_more ? 1 : prog_more ? 2 : 0;
            // What the other side can still copy: its pending bytes.
            if (next.side == 1)
                carry(ref_side, ref_front, next.prog.n, know, next.lag);
            else if (next.side == 2)
                carry(prog_side, prog_front, static_cast<int>(next.ref.pending.size()), know, next.lag);
            if (next.lag.size() > 65536)
                throw Undecided("the outputs drift apart without bound");
            add(next, static_cast<int32_t>(i), static_cast<uint8_t>(c));
        }
    }

    // Takes the bytes both sides have written off the fronts of REF_SIDE and
    // PROG_SIDE while they agree (REF_FRONT and PROG_FRONT: the runs left):
    // false when two bytes differ.  KNOW: what the branch knows of each age.
    bool agree(OutRuns &ref_side, OutRuns &prog_side, size_t &ref_front, size_t &prog_front,
               const std::function<Mask(int)> &know) const
    {
        while (ref_front < ref_side.size() && prog_front < prog_side.size()) {
            OutRun &x = ref_side[ref_front], &y = prog_side[prog_front];
            int n = 1;
            if (!x.literal && !y.literal && x.age != 0 && x.age == y.age)
                n = std::min(x.length, y.length);
            else if (x.literal && y.literal && x.byte == y.byte)
                n = std::min(x.length, y.length);
            else if (!same(x.front(), y.front(), classes_, know))
                return false;
            x.drop(n);
            y.drop(n);
            if (x.length == 0)
                ++ref_front;
            if (y.length == 0)
                ++prog_front;
        }
        return true;
    }

    // Carries the runs of SIDE from FROM on into the next state's LAG: a
    // copy of a position the other side can still copy (REACH: its pending
    // bytes) stays a copy; one of a position it can no longer copy turns
    // into its byte when the branch knows it, else into a byte of its
    // classes that no one can copy.
    void carry(const OutRuns &side, size_t from, int reach, const std::function<Mask(int)> &know,
               OutRuns &lag) const
    {
        for (size_t at = from; at < side.size(); ++at) {
            const OutRun &r = side[at];
            if (r.literal || r.age == 0) {
                append(lag, r);
                continue;
            }
            if (r.age <= reach) {
                OutRun whole = r;
                whole.mask = all_classes;
                append(lag, whole);
                continue;
            }
            for (int j = 0; j < r.length; ++j) {
                OutByte byte;
                byte.age = static_cast<uint16_t>(r.age - j);
                byte.mask = r.mask;
                if (byte.age <= reach) {
                    byte.mask = all_classes;
                } else {
                    Mask m = byte.mask & know(byte.age);
                    byte.age = 0;
                    if (classes_.single_byte(m, byte.byte))
                        byte.literal = true;
                    else
                        byte.mask = m;
                }
                append(lag, byte);
            }
        }
    }

    const Classes &classes_;
    PathClasses paths_;
    ProgramModel prog_model_;
    ReferenceModel ref_model_;
    std::vector<Node> nodes_;
    std::vector<size_t> states_;
    std::unordered_map<std::string, uint32_t> index_;
    int deepest_ = 0;
};

// ---- checks made before the search ----

std::string show_classes(const std::vector<uint8_t> &input, const Classes &classes);

// The program's scanner never backs up: every state after a start accepts.
// And neither DFA has a cycle, so every match is bounded.
void check_dfa(const Scanner &scanner, const Classes &classes, const std::vector<int> &own_of, bool must_accept)
{
    std::vector<int> parent(static_cast<size_t>(scanner.states), -2), via(static_cast<size_t>(scanner.states), 0),
        root(static_cast<size_t>(scanner.states), 0);
    std::deque<int> queue;
    for (size_t i = 0; i < scanner.start.size(); ++i) {
        int state = scanner.start[i];
        if (parent[static_cast<size_t>(state)] == -2) {
            parent[static_cast<size_t>(state)] = -1;
            root[static_cast<size_t>(state)] = static_cast<int>(i);
            queue.push_back(state);
        }
    }
    auto path_to = [&](int state) {
        std::vector<uint8_t> p;
        for (; parent[static_cast<size_t>(state)] >= 0; state = parent[static_cast<size_t>(state)])
            p.push_back(static_cast<uint8_t>(via[static_cast<size_t>(state)]));
        std::reverse(p.begin(), p.end());
        return p;
    };
    while (!queue.empty()) {
        int state = queue.front();
        queue.pop_front();
        for (int c = 0; c < classes.count; ++c) {
            int to = scanner.step(state, own_of[static_cast<size_t>(c)]);
            if (to < 0 || parent[static_cast<size_t>(to)] != -2)
                continue;
            parent[static_cast<size_t>(to)] = state;
            via[static_cast<size_t>(to)] = c;
            root[static_cast<size_t>(to)] = root[static_cast<size_t>(state)];
            if (must_accept && scanner.accept[static_cast<size_t>(to)] == 0) {
                int start = root[static_cast<size_t>(to)];
                throw Undecided(scanner.path + ": the scanner backs up: its DFA state " + std::to_string(to) +
                                " accepts no rule, and the bytes " + show_classes(path_to(to), classes) +
                                " reach it in start condition " + scanner.condition_name(start / 2) +
                                (start % 2 ? " at a line start" : " within a line"));
            }
            queue.push_back(to);
        }
    }
    // A cycle: a depth-first search from the starts.
    std::vector<int> color(static_cast<size_t>(scanner.states), 0);
    std::vector<std::pair<int, int>> stack;
    for (int root : scanner.start) {
        if (color[static_cast<size_t>(root)])
            continue;
        stack.push_back({root, 0});
        color[static_cast<size_t>(root)] = 1;
        while (!stack.empty()) {
            auto &[state, c] = stack.back();
            if (c == classes.count) {
                color[static_cast<size_t>(state)] = 2;
                stack.pop_back();
                continue;
            }
            int to = scanner.step(state, own_of[static_cast<size_t>(c++)]);
            if (to < 0)
                continue;
            if (color[static_cast<size_t>(to)] == 1)
                throw Undecided(scanner.path + ": a match without bound (a cycle in the DFA at state " +
                                std::to_string(to) + ")");
            if (color[static_cast<size_t>(to)] == 0) {
                color[static_cast<size_t>(to)] = 1;
                stack.push_back({to, 0});
            }
        }
    }
}

std::string concrete(const std::vector<uint8_t> &input, const Classes &classes, bool varied)
{
    std::string bytes;
    for (size_t i = 0; i < input.size(); ++i) {
        const std::string &m = classes.members[input[i]];
        bytes += varied ? m[i % m.size()] : m[0];
    }
    return bytes;
}

std::string show_classes(const std::vector<uint8_t> &input, const Classes &classes)
{
    return "\"" + harness::show(concrete(input, classes, false)) + "\"";
}

struct Programs {
    harness::Command program, reference;
};

// Runs both real programs on INPUT; true when their outputs differ.
bool differ_on(const Programs &p, const std::string &input, std::string &program_out, std::string &reference_out)
{
    harness::Run a = harness::run(p.program, input);
    harness::Run b = harness::run(p.reference, input);
    program_out = a.out;
    reference_out = b.out;
    return a.out != b.out || a.status != b.status;
}

int check(const Programs &programs, const std::vector<std::string> &scanners, const std::string &expect)
{
    auto started = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        Scanner program = proof::read_scanner(scanners[0], scanners[1], scanners[2]);
        Scanner reference = proof::read_scanner(scanners[3], scanners[4], scanners[5]);
        Classes classes = join(program, reference);
        check_dfa(program, classes, classes.program_own, true);
        check_dfa(reference, classes, classes.reference_own, false);
        Search search(program, reference, classes);
        std::vector<Search::Candidate> found = search.run();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (found.empty()) {
            std::cout << "equivalent: fixed point after " << search.states() << " joint states, "
                      << classes.count << " byte classes; deepest shortest path " << search.deepest()
                      << " bytes; " << seconds << " s\n";
            outcome = "equivalent";
        } else {
            bool confirmed = false;
            for (const Search::Candidate &c : found) {
                for (bool varied : {false, true}) {
                    std::string input = concrete(c.input, classes, varied), got, want;
                    if (!differ_on(programs, input, got, want))
                        continue;
                    std::cout << "counterexample, confirmed by the two programs (" << input.size()
                              << " bytes, after " << search.states() << " joint states):\n"
                              << "  input:     \"" << harness::show(input) << "\"\n"
                              << "  program:   \"" << harness::show(got) << "\"\n"
                              << "  reference: \"" << harness::show(want) << "\"\n"
                              << "  " << harness::first_difference(want, got) << "\n";
                    confirmed = true;
                    break;
                }
                if (confirmed)
                    break;
            }
            if (confirmed) {
                outcome = "counterexample";
            } else {
                std::cout << "cannot decide: the model finds the outputs part on "
                          << show_classes(found.front().input, classes) << " (" << found.front().why
                          << "), but the two programs write the same bytes on it\n";
                outcome = "undecided";
            }
        }
    } catch (const Undecided &e) {
        std::cout << "cannot decide: " << e.what() << "\n";
        outcome = "undecided";
    }
    if (!expect.empty())
        return outcome == expect ? 0 : 1;
    return outcome == "equivalent" ? 0 : 1;
}

// The model's output for each scanner on INPUT, as bytes.
void model_outputs(const Scanner &program, const Scanner &reference, const Classes &classes, const std::string &input,
                   std::string &program_out, std::string &reference_out)
{
    PathClasses paths(program, classes);
    ProgramModel prog{program, classes, paths};
    ReferenceModel ref{reference, classes};
    RefState r;
    ProgState p;
    auto bytes_of = [&](const OutBytes &out, size_t read, std::string &to) {
        for (const OutByte &t : out)
            to += t.literal ? static_cast<char>(t.byte) : input[read - t.age];
    };
    for (size_t read = 0; read <= input.size(); ++read) {
        bool end = read == input.size();
        size_t now = end ? read : read + 1;
        auto window = [&](int age) -> Mask {
            return age >= 1 && static_cast<size_t>(age) <= now ? classes.of_byte(static_cast<unsigned char>(input[now - static_cast<size_t>(age)]))
                                                               : all_classes;
        };
        OutBytes ref_out;
        std::vector<uint8_t> queue = r.pending;
        if (!end)
            queue.push_back(static_cast<uint8_t>(classes.of[static_cast<unsigned char>(input[read])]));
        r = ref.feed(r, queue, end, ref_out);
        std::vector<ProgResult> branches = prog.feed(p, end ? -1 : classes.of[static_cast<unsigned char>(input[read])], end, window);
        if (branches.size() != 1)
            throw std::runtime_error("the model of the program's scanner branches on a known input");
        p = branches[0].state;
        bytes_of(ref_out, now, reference_out);
        bytes_of(branches[0].out, now, program_out);
    }
}

int model(const Programs &programs, const std::vector<std::string> &scanners, uint64_t seed, long count)
{
    Scanner program = proof::read_scanner(scanners[0], scanners[1], scanners[2]);
    Scanner reference = proof::read_scanner(scanners[3], scanners[4], scanners[5]);
    Classes classes = join(program, reference);
    SplitMix random{seed};
    Tally tally;
    for (long i = 0; i < count; ++i) {
        std::string input = listings::random_listing(random, 120);
        std::string model_program, model_reference, real_program, real_reference;
        model_outputs(program, reference, classes, input, model_program, model_reference);
        differ_on(programs, input, real_program, real_reference);
        std::vector<std::string> faults;
        if (model_program != real_program)
            faults.push_back("program: " + harness::first_difference(real_program, model_program));
        if (model_reference != real_reference)
            faults.push_back("reference: " + harness::first_difference(real_reference, model_reference));
        if (!faults.empty() && tally.failed() < 5)
            faults.insert(faults.begin(), "input: \"" + harness::show(input) + "\"");
        if (faults.empty())
            tally.count(true);
        else if (tally.failed() < 5)
            tally.check("listing " + std::to_string(i) + " of seed " + std::to_string(seed), faults);
        else
            tally.count(false);
    }
    return tally.close();
}

} // namespace

int main(int argc, char **argv)
{
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        Programs programs;
        int i = 2;
        std::vector<std::string> rest;
        std::string expect;
        while (i < argc) {
            std::string a = argv[i];
            if (a == "--program" && i + 1 < argc) {
                programs.program.program = harness::absolute(argv[++i]);
            } else if (a == "--reference" && i + 1 < argc) {
                programs.reference.program = harness::absolute(argv[++i]);
            } else if (a == "--launcher" && i + 1 < argc) {
                programs.program.launcher.push_back(argv[++i]);
                programs.reference.launcher.push_back(argv[i]);
            } else if (a == "--expect" && i + 1 < argc) {
                expect = argv[++i];
            } else {
                rest.push_back(a);
            }
            ++i;
        }
        bool have_programs = !programs.program.program.empty() && !programs.reference.program.empty();
        if (mode == "check" && rest.size() == 6 && have_programs)
            return check(programs, rest, expect);
        if (mode == "model" && rest.size() == 8 && have_programs)
            return model(programs, {rest.begin(), rest.begin() + 6}, std::stoull(rest[6]), std::stol(rest[7]));
        throw std::runtime_error("usage: equivalence check --program P --reference R [--launcher W]... "
                                 "PROGRAM.cpp PROGRAM.view PROGRAM.o REFERENCE.cpp REFERENCE.view REFERENCE.o "
                                 "[--expect equivalent|counterexample|undecided]\n"
                                 "       equivalence model --program P --reference R [--launcher W]... "
                                 "PROGRAM.cpp PROGRAM.view PROGRAM.o REFERENCE.cpp REFERENCE.view REFERENCE.o "
                                 "SEED COUNT");
    } catch (const Undecided &e) {
        std::cout << "cannot decide: " << e.what() << "\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "equivalence: " << e.what() << "\n";
        return 2;
    }
}
