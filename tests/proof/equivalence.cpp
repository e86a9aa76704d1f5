// Proves that listfilter's scanner writes the same bytes as the reference
// scanner (the plain rule table) for every input, or finds the shortest
// input on which they part: a breadth-first search over the joint states of
// the two scanners, to a fixed point.
//
//   equivalence check --program P --reference R [--launcher WORD]... PROGRAM.cpp PROGRAM.view
//                     REFERENCE.cpp REFERENCE.view [--expect OUTCOME]
//   equivalence model --program P --reference R [--launcher WORD]... PROGRAM.cpp PROGRAM.view
//                     REFERENCE.cpp REFERENCE.view SEED COUNT
//
// PROGRAM.cpp and REFERENCE.cpp are the two scanners as flex generated them
// (with the build's table options for the first); each .view is the
// compiler's view of one (compiler_view.hpp: its preprocessed text, macro
// definitions in place, made by the build with the compiler, flags and
// options the program built from it is compiled with); P and R are the two
// real programs built from them, both started through the launcher's words
// when there are any (an emulator, for a build of another machine's
// programs).  "check" prints "equivalent" and the figures of the search,
// or the counterexample, or "cannot decide: " and why; with --expect (equivalent, counterexample or undecided) it exits 0
// when that is the outcome, else it exits 0 only on "equivalent".  "model"
// holds the model itself to the real programs: on COUNT random listings
// from SEED, the outputs the model gives for each scanner must be the
// programs'.
//
// What the check reads.  Both DFAs and every rule's action come from the
// generated sources (scanner_tables.cpp): flex's fast tables (-CF) or its
// default compressed ones, with byte classes.  What the macros they rest on
// are, where yylex is compiled, comes from the compiler's view
// (compiler_view.cpp), not from the rules file's text.  The two scanners' byte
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
//   - the helpers' C bodies: emit, text_line, line_ends, spaces_given_back,
//     hand_out and the ECHO macro are taken to do what their names say,
//     and the output block to reach standard output in order;
//   - the input hook (YY_INPUT and read_block): taken to hand the scanner
//     the listing's bytes in order, in blocks of at least one byte, and to
//     end it at its end;
//   - main's control flow: it is taken to run the one scan the check sees
//     it call (yylex), on the listing (yyin);
//   - input and output: read and write errors, the close, the listing guard
//     (the fault tests cover those);
//   - the compiler: the proof reads the generated source and the
//     preprocessor's output for it, not the binary.
// The model is held to the real programs on random listings ("model"), and
// every counterexample is run on them.
//
// What a change of the rules must keep to for the proof to apply (else it
// answers "cannot decide" and says what it met):
//   - the table layout: flex's fast (-CF) or default compressed tables,
//     with byte classes (-Ce), 8-bit;
//   - the program's scanner never backs up, and every match is bounded (no
//     cycle in either DFA);
//   - no REJECT, yymore or trailing context;
//   - the program's actions use only yyless(E), yy_set_bol(E), BEGIN(C),
//     ECHO, emit("..."), emit(yytext + E, E), text_line(yytext + E, E),
//     line_ends(E) and the header counter "if (++line_count > N)
//     BEGIN(C)", and its end-of-input action is "hand_out(); yyterminate();";
//     the reference's use printf and putchar of literals and ECHO; E is made
//     of decimal numbers, yyleng, spaces_given_back(yytext, yyleng),
//     + - * / and parentheses, no cast, and stays within int;
//   - no preprocessor directive in an action or between two rules, in any
//     spelling ("#", "%:", "??="), no line a backslash continues there, no
//     raw string literal, and nothing between two rules but comments; no
//     code at the start of yylex;
//   - as the compiler sees it: the rules file's code (its %top block
//     included, and any header of the project's it includes) defines no
//     macro but ECHO, the input hook YY_INPUT and the block sizes, each
//     once, and undefines none; nothing but flex defines or undefines a
//     macro within yylex or flex's code after it; where yylex is compiled,
//     every macro of flex's (YY_USER_ACTION, YY_USER_INIT, YY_BREAK,
//     YY_RULE_SETUP, YY_DECL, yyterminate, BEGIN, yyless, ...) is flex's
//     own, not a header's or the command line's, but for ECHO, YY_INPUT
//     and the block sizes; no name the actions use is a macro of a
//     header's or the command line's; ECHO is flex's own in a scanner
//     whose actions use printf and putchar, and emit of the match in one
//     whose actions use emit, text_line and line_ends; YY_INPUT names no
//     part of the scanner's state but yyin; each block size is an integer
//     constant from 1 to 2^30; no "#pragma push_macro" or "pop_macro";
//   - outside the actions, the rules file's code (its helpers, main), its
//     macros expanded, names nothing of the scanner's (yy..., YY...) but
//     yyin and one call of yylex, and the header counter only in its
//     declaration, "static int line_count = 0;": so BEGIN in main before
//     the scan is refused;
//   - at most 65,535 DFA states.
// A new helper or statement form needs its model in scanner_tables.cpp and
// the Interpreter below first.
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
    Classes k;
    std::map<std::pair<int, int>, int> number;
    for (int b = 0; b < 256; ++b) {
        auto key = std::make_pair(program.byte_class[b], reference.byte_class[b]);
        auto [it, fresh] = number.emplace(key, k.count);
        if (fresh) {
            ++k.count;
            k.members.emplace_back();
            k.program_own.push_back(key.first);
            k.reference_own.push_back(key.second);
        }
        k.of[b] = it->second;
        k.members[static_cast<size_t>(it->second)] += static_cast<char>(b);
    }
    if (k.count > 32)
        throw Undecided("more than 32 joint byte classes (" + std::to_string(k.count) + ")");
    for (std::string &m : k.members)
        std::stable_sort(m.begin(), m.end(), [](char a, char b) {
            return readability(static_cast<unsigned char>(a)) < readability(static_cast<unsigned char>(b));
        });
    k.space = k.of[' '];
    k.lf = k.of['\n'];
    return k;
}

// One byte of output: a copy of the input position AGE bytes back from the
// bytes read so far (AGE 0: a position no scanner can copy any more), whose
// class is in MASK, or a literal byte.
struct Token {
    uint16_t age = 0;
    bool literal = false;
    unsigned char byte = 0;
    Mask mask = all_classes;
};
using Tokens = std::vector<Token>;

// ---- the actions ----

struct Effects {
    int keep = 0; // yyleng after the action: the rest goes back to the input
    int condition = 0;
    bool bol = false;
    long count = 0;
    Tokens out;
};

// What is known of the match's bytes, by offset: with PRECISE, the classes
// its DFA paths allow as well (dearer, so only asked when the rest leaves a
// question); and the age of an offset.
using Knowledge = std::function<Mask(int, bool)>;
using AgeOf = std::function<int(int)>;

struct Interpreter {
    const Scanner &s;
    const Classes &k;

    // The value of E in STATEMENT, on a match of YYLENG bytes.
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
                if (m != k.bit(k.space) && (m & k.bit(k.space)) != 0)
                    m = know(static_cast<int>(at), true);
                if (m == k.bit(k.space))
                    ++n;
                else if ((m & k.bit(k.space)) == 0)
                    break;
                else
                    throw Undecided("the count of spaces given back meets a byte the check cannot tell");
            }
            return n;
        };
        try {
            return proof::evaluate(e, term);
        } catch (const Undecided &error) {
            throw Undecided(s.path + ": " + error.what() + ", in " + statement);
        }
    }

    // Runs rule RULE's action on a match of N bytes.
    Effects run(int rule, int n, const Knowledge &know, const AgeOf &age_of, int condition, bool last_is_lf,
                long count) const
    {
        Effects fx;
        fx.keep = n;
        fx.condition = condition;
        fx.bol = last_is_lf; // YY_RULE_SETUP, from the last byte matched
        fx.count = count;
        std::map<int, unsigned char> written; // bytes of the match an action changed
        int yyleng = n;
        auto copy = [&](int from, int length, const std::string &st) {
            if (from < 0 || length < 0 || from + length > yyleng)
                throw Undecided(s.path + ": rule " + std::to_string(rule) + " copies outside its match: " + st);
            for (int i = from; i < from + length; ++i) {
                Token t;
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
                fx.out.push_back(t);
            }
        };
        auto literal = [&](unsigned char b) {
            Token t;
            t.literal = true;
            t.byte = b;
            fx.out.push_back(t);
        };
        for (const Statement &st : s.actions[static_cast<size_t>(rule)]) {
            switch (st.kind) {
            case Statement::yyless: {
                long v = eval(*st.a, yyleng, know, st.text);
                if (v < 0 || v > yyleng)
                    throw Undecided(s.path + ": rule " + std::to_string(rule) + " gives back outside its match: " +
                                    st.text + " with yyleng " + std::to_string(yyleng));
                yyleng = static_cast<int>(v);
                break;
            }
            case Statement::set_bol: fx.bol = eval(*st.a, yyleng, know, st.text) != 0; break;
            case Statement::begin: fx.condition = st.condition; break;
            case Statement::echo: copy(0, yyleng, st.text); break;
            case Statement::literal:
                for (char c : st.bytes)
                    literal(static_cast<unsigned char>(c));
                break;
            case Statement::slice:
                copy(static_cast<int>(eval(*st.a, yyleng, know, st.text)),
                     static_cast<int>(eval(*st.b, yyleng, know, st.text)), st.text);
                break;
            case Statement::text_line: {
                long from = eval(*st.a, yyleng, know, st.text), through = eval(*st.b, yyleng, know, st.text);
                if (from < 0 || through < 1 || from + through > yyleng)
                    throw Undecided(s.path + ": rule " + std::to_string(rule) + " writes outside its match: " +
                                    st.text);
                written[static_cast<int>(from + through - 1)] = '\n';
                copy(static_cast<int>(from), static_cast<int>(through), st.text);
                break;
            }
            case Statement::line_ends: {
                long v = eval(*st.a, yyleng, know, st.text);
                if (v < 0 || v > 1000000)
                    throw Undecided(s.path + ": rule " + std::to_string(rule) + " writes " + std::to_string(v) +
                                    " line ends: " + st.text);
                for (long i = 0; i < v; ++i)
                    literal('\n');
                break;
            }
            case Statement::counter:
                fx.count = std::min(fx.count + 1, s.count_cap);
                if (fx.count > st.number)
                    fx.condition = st.condition;
                break;
            case Statement::jam:
                throw Undecided(s.path + ": the scanner jams (no rule matches) in start condition " +
                                s.condition_name(condition));
            }
        }
        if (!written.empty() && written.rbegin()->first >= yyleng)
            throw Undecided(s.path + ": rule " + std::to_string(rule) + " gives back a byte it changed");
        fx.keep = yyleng;
        return fx;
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
    const Scanner &s;
    const Classes &k;

    RefState feed(const RefState &from, std::vector<uint8_t> queue, bool end, Tokens &out) const
    {
        Interpreter act{s, k};
        RefState st = from;
        size_t q = 0;
        int stall = 0;
        for (;;) {
            int state = s.start_state(st.condition, st.bol);
            int longest = 0, rule = 0;
            size_t j = q;
            while (j < queue.size()) {
                int to = s.step(state, k.reference_own[queue[j]]);
                if (to < 0)
                    break;
                state = to;
                ++j;
                if (s.accept[static_cast<size_t>(state)]) {
                    longest = static_cast<int>(j - q);
                    rule = s.accept[static_cast<size_t>(state)];
                }
            }
            if (j == queue.size() && !end) {
                st.pending.assign(queue.begin() + static_cast<long>(q), queue.end());
                return st;
            }
            if (q == queue.size()) {
                st.pending.clear();
                return st;
            }
            if (longest == 0)
                throw Undecided(s.path + ": the reference jams");
            size_t remaining = queue.size() - q;
            Knowledge know = [&](int i, bool) { return k.bit(queue[q + static_cast<size_t>(i)]); };
            AgeOf age = [&](int i) { return static_cast<int>(remaining) - i; };
            Effects fx = act.run(rule, longest, know, age, st.condition,
                                 queue[q + static_cast<size_t>(longest) - 1] == k.lf, st.count);
            out.insert(out.end(), fx.out.begin(), fx.out.end());
            if (fx.keep == 0 && ++stall > 64)
                throw Undecided(s.path + ": the reference loops for ever without reading on");
            if (fx.keep > 0)
                stall = 0;
            st.condition = static_cast<uint8_t>(fx.condition);
            st.bol = fx.bol;
            st.count = static_cast<uint8_t>(fx.count);
            q += static_cast<size_t>(fx.keep);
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
    PathClasses(const Scanner &s, const Classes &k) : s_(s), k_(k) {}

    Mask at(int start, int state, int n, int offset)
    {
        uint64_t key = (((static_cast<uint64_t>(start) * 65536 + static_cast<uint64_t>(state)) * 65536 +
                         static_cast<uint64_t>(n)) << 16) + static_cast<uint64_t>(offset);
        auto hit = cache_.find(key);
        if (hit != cache_.end())
            return hit->second;
        const std::vector<bool> &from = forward(start, offset);
        const std::vector<bool> &to = backward(state, n - 1 - offset);
        std::vector<bool> own(static_cast<size_t>(s_.own_classes), false);
        for (int t = 0; t < s_.states; ++t)
            if (from[static_cast<size_t>(t)])
                for (int c = 0; c < s_.own_classes; ++c) {
                    int u = s_.step(t, c);
                    if (u >= 0 && to[static_cast<size_t>(u)])
                        own[static_cast<size_t>(c)] = true;
                }
        Mask m = k_.from_own(k_.program_own, own);
        cache_[key] = m;
        return m;
    }

private:
    const std::vector<bool> &forward(int start, int steps)
    {
        auto &levels = forward_[start];
        if (levels.empty()) {
            levels.emplace_back(static_cast<size_t>(s_.states), false);
            levels[0][static_cast<size_t>(start)] = true;
        }
        while (static_cast<int>(levels.size()) <= steps) {
            std::vector<bool> next(static_cast<size_t>(s_.states), false);
            const std::vector<bool> &last = levels.back();
            for (int t = 0; t < s_.states; ++t)
                if (last[static_cast<size_t>(t)])
                    for (int c = 0; c < s_.own_classes; ++c) {
                        int u = s_.step(t, c);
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
            levels.emplace_back(static_cast<size_t>(s_.states), false);
            levels[0][static_cast<size_t>(state)] = true;
        }
        while (static_cast<int>(levels.size()) <= steps) {
            std::vector<bool> next(static_cast<size_t>(s_.states), false);
            const std::vector<bool> &last = levels.back();
            for (int t = 0; t < s_.states; ++t)
                for (int c = 0; c < s_.own_classes; ++c) {
                    int u = s_.step(t, c);
                    if (u >= 0 && last[static_cast<size_t>(u)]) {
                        next[static_cast<size_t>(t)] = true;
                        break;
                    }
                }
            levels.push_back(std::move(next));
        }
        return levels[static_cast<size_t>(steps)];
    }
    const Scanner &s_;
    const Classes &k_;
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
    Tokens out;
    ProgKnowledge know;
};

struct ProgramModel {
    const Scanner &s;
    const Classes &k;
    PathClasses &paths;

    Mask abstract(const ProgState &p, int i, bool precise) const
    {
        Mask m = precise ? paths.at(s.start_state(p.condition, p.bol), p.dfa, p.n, i) : all_classes;
        Mask sp = k.bit(k.space), lf = k.bit(k.lf);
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

    struct Work {
        ProgState st;
        int abstract_part; // leading pending bytes known only from the stored state
        std::vector<uint8_t> suffix;
        std::vector<uint8_t> queue;
        size_t q = 0;
        Tokens out;
        std::vector<std::pair<int, uint8_t>> fed;
        int stall = 0;
    };

    // The step from STORED on NEW_CLASS (none: -1), the input ending after
    // it with END.  WINDOW: what the reference knows of each age.
    std::vector<ProgResult> feed(const ProgState &stored, int new_class, bool end,
                                 const std::function<Mask(int)> &window) const
    {
        std::vector<ProgResult> results;
        Work w;
        w.st = stored;
        w.abstract_part = stored.n;
        if (new_class >= 0) {
            w.queue.push_back(static_cast<uint8_t>(new_class));
            w.fed.emplace_back(1, static_cast<uint8_t>(new_class));
        }
        ProgKnowledge base;
        base.stored = stored;
        base.shift = new_class >= 0 ? 1 : 0;
        base.abstract = [this](const ProgState &p, int i, bool precise) { return abstract(p, i, precise); };
        base.window = window;
        go(std::move(w), end, base, results);
        return results;
    }

    void go(Work w, bool end, const ProgKnowledge &base, std::vector<ProgResult> &results) const
    {
        for (;;) {
            if (w.q < w.queue.size()) {
                uint8_t c = w.queue[w.q];
                int from = w.st.n == 0 ? s.start_state(w.st.condition, w.st.bol) : w.st.dfa;
                int to = s.step(from, k.program_own[c]);
                if (to >= 0) {
                    if (w.st.n == 65535)
                        throw Undecided(s.path + ": a match longer than 65535 bytes");
                    ProgState &p = w.st;
                    p.dfa = static_cast<uint16_t>(to);
                    p.all_spaces = (p.n == 0 || p.all_spaces) && c == k.space;
                    p.trailing_spaces = c == k.space ? static_cast<uint8_t>(std::min(p.trailing_spaces + 1, 4)) : 0;
                    p.last_is_lf = c == k.lf;
                    ++p.n;
                    w.suffix.push_back(c);
                    ++w.q;
                    continue;
                }
                if (w.st.n == 0)
                    throw Undecided(s.path + ": the scanner jams: no rule matches in start condition " +
                                    s.condition_name(w.st.condition));
            } else if (!end || w.st.n == 0) {
                ProgState p = w.st;
                if (p.n == 0) {
                    p.dfa = 0;
                    p.trailing_spaces = 0;
                    p.all_spaces = false;
                    p.last_is_lf = false;
                }
                ProgKnowledge know = base;
                know.fed = std::move(w.fed);
                results.push_back({p, std::move(w.out), std::move(know)});
                return;
            }
            // The match is the whole pending text.
            const int n = w.st.n;
            const int remaining = static_cast<int>(w.queue.size() - w.q);
            const int rule = s.accept[w.st.dfa];
            auto age_of = [&](int i) { return remaining + n - i; };
            ProgKnowledge partial = base;
            partial.fed = w.fed;
            Knowledge know = [&](int i, bool precise) {
                if (i >= w.abstract_part)
                    return k.bit(w.suffix[static_cast<size_t>(i - w.abstract_part)]);
                return partial(age_of(i), precise);
            };
            Effects fx;
            try {
                fx = Interpreter{s, k}.run(rule, n, know, age_of, w.st.condition, w.st.last_is_lf, w.st.count);
            } catch (const Infeasible &) {
                return;
            }
            if (fx.keep == 0 && ++w.stall > 64)
                throw Undecided(s.path + ": the scanner loops for ever without reading on");
            if (fx.keep > 0)
                w.stall = 0;
            // The bytes given back, each class it may hold.
            std::vector<std::vector<uint8_t>> choices;
            size_t combinations = 1;
            for (int i = fx.keep; i < n; ++i) {
                Mask m = know(i, false);
                if ((m & (m - 1)) != 0)
                    m = know(i, true);
                std::vector<uint8_t> options;
                for (int c = 0; c < k.count; ++c)
                    if (m & k.bit(c))
                        options.push_back(static_cast<uint8_t>(c));
                if (options.empty())
                    return; // no input gets here
                combinations *= options.size();
                if (combinations > 4096)
                    throw Undecided(s.path + ": rule " + std::to_string(rule) +
                                    " gives back bytes of too many possible classes");
                choices.push_back(std::move(options));
            }
            Work next;
            next.st = ProgState{};
            next.st.condition = static_cast<uint8_t>(fx.condition);
            next.st.bol = fx.bol;
            next.st.count = static_cast<uint8_t>(fx.count);
            next.abstract_part = 0;
            next.out = std::move(w.out);
            next.out.insert(next.out.end(), fx.out.begin(), fx.out.end());
            next.stall = w.stall;
            std::vector<uint8_t> rest(w.queue.begin() + static_cast<long>(w.q), w.queue.end());
            std::vector<size_t> pick(choices.size(), 0);
            for (;;) {
                Work branch = next;
                branch.fed = w.fed;
                for (size_t j = 0; j < choices.size(); ++j) {
                    uint8_t c = choices[j][pick[j]];
                    branch.queue.push_back(c);
                    branch.fed.emplace_back(age_of(fx.keep + static_cast<int>(j)), c);
                }
                branch.queue.insert(branch.queue.end(), rest.begin(), rest.end());
                if (choices.empty()) {
                    w = std::move(branch);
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
};

// ---- the joint search ----

// A run of output bytes, as the lag holds them: LENGTH copies of the
// positions AGE, AGE - 1, ... (AGE 0: as many positions no scanner can copy
// any more), each of a class in MASK; or LENGTH times one literal byte.
struct Run {
    uint16_t age = 0;
    uint16_t length = 0;
    bool literal = false;
    unsigned char byte = 0;
    Mask mask = all_classes;

    Token front() const
    {
        Token t;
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
using Runs = std::vector<Run>;

// Appends T (or the run R) to RUNS, lengthening the last run when it goes on.
void append(Runs &runs, const Run &r)
{
    if (!runs.empty()) {
        Run &last = runs.back();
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

void append(Runs &runs, const Token &t)
{
    Run r;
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
    Runs lag;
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
    for (const Run &r : j.lag) {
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
bool same(const Token &ref, const Token &prog, const Classes &k, const std::function<Mask(int)> &know)
{
    if (!ref.literal && !prog.literal && ref.age != 0 && ref.age == prog.age)
        return true;
    unsigned char a = 0, b = 0;
    bool known_a = ref.literal, known_b = prog.literal;
    if (ref.literal)
        a = ref.byte;
    else
        known_a = k.single_byte(ref.mask & know(ref.age), a);
    if (prog.literal)
        b = prog.byte;
    else
        known_b = k.single_byte(prog.mask & know(prog.age), b);
    return known_a && known_b && a == b;
}

class Search {
public:
    Search(const Scanner &program, const Scanner &reference, const Classes &k)
        : k_(k), paths_(program, k),
          prog_model_{program, k, paths_}, ref_model_{reference, k}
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
        for (int c = 0; c < k_.count; ++c)
            step(i, here, c, found);
    }

    // One step from HERE: a byte of class C is read, or (C < 0) the input ends.
    void step(size_t i, const Joint &here, int c, std::vector<Candidate> &found)
    {
        const bool end = c < 0;
        const int shift = end ? 0 : 1;
        Tokens ref_out;
        std::vector<uint8_t> queue = here.ref.pending;
        if (!end)
            queue.push_back(static_cast<uint8_t>(c));
        const std::vector<uint8_t> &known = queue; // the reference's exact bytes, newest last
        auto window = [&](int age) -> Mask {
            if (age <= 0 || static_cast<size_t>(age) > known.size())
                return all_classes;
            return k_.bit(known[known.size() - static_cast<size_t>(age)]);
        };
        RefState ref = ref_model_.feed(here.ref, queue, end, ref_out);
        std::vector<ProgResult> branches = prog_model_.feed(here.prog, c, end, window);
        for (ProgResult &b : branches) {
            Joint next;
            next.ref = ref;
            next.prog = b.state;
            auto know = [&](int age) { return b.know(age); };
            // The lag, one byte older, then each side's new output.
            Runs ref_side, prog_side;
            for (Run r : here.lag) {
                if (!r.literal && r.age != 0)
                    r.age = static_cast<uint16_t>(r.age + shift);
                (here.side == 1 ? ref_side : prog_side).push_back(r);
            }
            for (const Token &t : ref_out)
                append(ref_side, t);
            for (const Token &t : b.out)
                append(prog_side, t);
            bool differ = false;
            size_t a = 0, z = 0; // the fronts
            while (a < ref_side.size() && z < prog_side.size()) {
                Run &x = ref_side[a], &y = prog_side[z];
                int n = 1;
                if (!x.literal && !y.literal && x.age != 0 && x.age == y.age)
                    n = std::min(x.length, y.length);
                else if (x.literal && y.literal && x.byte == y.byte)
                    n = std::min(x.length, y.length);
                else if (!same(x.front(), y.front(), k_, know)) {
                    differ = true;
                    break;
                }
                x.drop(n);
                y.drop(n);
                if (x.length == 0)
                    ++a;
                if (y.length == 0)
                    ++z;
            }
            bool ref_more = a < ref_side.size(), prog_more = z < prog_side.size();
            if (differ || (end && (ref_more || prog_more))) {
                Candidate cand;
                cand.input = path(i);
                if (!end)
                    cand.input.push_back(static_cast<uint8_t>(c));
                cand.why = differ ? "the outputs part" : "one output is longer";
                found.push_back(std::move(cand));
                continue;
            }
            if (end)
                continue;
            next.side = ref_more ? 1 : prog_more ? 2 : 0;
            const Runs &lag = next.side == 1 ? ref_side : prog_side;
            // What the other side can still copy: its pending bytes.
            const int reach = next.side == 1 ? next.prog.n : static_cast<int>(next.ref.pending.size());
            for (size_t at = next.side == 1 ? a : z; next.side != 0 && at < lag.size(); ++at) {
                const Run &r = lag[at];
                if (r.literal || r.age == 0) {
                    append(next.lag, r);
                    continue;
                }
                if (r.age <= reach) {
                    Run whole = r;
                    whole.mask = all_classes;
                    append(next.lag, whole);
                    continue;
                }
                for (int j = 0; j < r.length; ++j) {
                    Token t;
                    t.age = static_cast<uint16_t>(r.age - j);
                    t.mask = r.mask;
                    if (t.age <= reach) {
                        t.mask = all_classes;
                    } else {
                        Mask m = t.mask & know(t.age);
                        unsigned char byte;
                        if (k_.single_byte(m, byte)) {
                            t.literal = true;
                            t.byte = byte;
                            t.age = 0;
                        } else {
                            t.age = 0;
                            t.mask = m;
                        }
                    }
                    append(next.lag, t);
                }
            }
            if (next.lag.size() > 65536)
                throw Undecided("the outputs drift apart without bound");
            add(next, static_cast<int32_t>(i), static_cast<uint8_t>(c));
        }
    }

    const Classes &k_;
    PathClasses paths_;
    ProgramModel prog_model_;
    ReferenceModel ref_model_;
    std::vector<Node> nodes_;
    std::vector<size_t> states_;
    std::unordered_map<std::string, uint32_t> index_;
    int deepest_ = 0;
};

// ---- checks made before the search ----

std::string show_classes(const std::vector<uint8_t> &input, const Classes &k);

// The program's scanner never backs up: every state after a start accepts.
// And neither DFA has a cycle, so every match is bounded.
void check_dfa(const Scanner &s, const Classes &k, const std::vector<int> &own_of, bool must_accept)
{
    std::vector<int> parent(static_cast<size_t>(s.states), -2), via(static_cast<size_t>(s.states), 0),
        root(static_cast<size_t>(s.states), 0);
    std::deque<int> queue;
    for (size_t i = 0; i < s.start.size(); ++i) {
        int st = s.start[i];
        if (parent[static_cast<size_t>(st)] == -2) {
            parent[static_cast<size_t>(st)] = -1;
            root[static_cast<size_t>(st)] = static_cast<int>(i);
            queue.push_back(st);
        }
    }
    auto path_to = [&](int st) {
        std::vector<uint8_t> p;
        for (; parent[static_cast<size_t>(st)] >= 0; st = parent[static_cast<size_t>(st)])
            p.push_back(static_cast<uint8_t>(via[static_cast<size_t>(st)]));
        std::reverse(p.begin(), p.end());
        return p;
    };
    while (!queue.empty()) {
        int st = queue.front();
        queue.pop_front();
        for (int c = 0; c < k.count; ++c) {
            int to = s.step(st, own_of[static_cast<size_t>(c)]);
            if (to < 0 || parent[static_cast<size_t>(to)] != -2)
                continue;
            parent[static_cast<size_t>(to)] = st;
            via[static_cast<size_t>(to)] = c;
            root[static_cast<size_t>(to)] = root[static_cast<size_t>(st)];
            if (must_accept && s.accept[static_cast<size_t>(to)] == 0) {
                int start = root[static_cast<size_t>(to)];
                throw Undecided(s.path + ": the scanner backs up: its DFA state " + std::to_string(to) +
                                " accepts no rule, and the bytes " + show_classes(path_to(to), k) +
                                " reach it in start condition " + s.condition_name(start / 2) +
                                (start % 2 ? " at a line start" : " within a line"));
            }
            queue.push_back(to);
        }
    }
    // A cycle: a depth-first search from the starts.
    std::vector<int> color(static_cast<size_t>(s.states), 0);
    std::vector<std::pair<int, int>> stack;
    for (int root : s.start) {
        if (color[static_cast<size_t>(root)])
            continue;
        stack.push_back({root, 0});
        color[static_cast<size_t>(root)] = 1;
        while (!stack.empty()) {
            auto &[st, c] = stack.back();
            if (c == k.count) {
                color[static_cast<size_t>(st)] = 2;
                stack.pop_back();
                continue;
            }
            int to = s.step(st, own_of[static_cast<size_t>(c++)]);
            if (to < 0)
                continue;
            if (color[static_cast<size_t>(to)] == 1)
                throw Undecided(s.path + ": a match without bound (a cycle in the DFA at state " +
                                std::to_string(to) + ")");
            if (color[static_cast<size_t>(to)] == 0) {
                color[static_cast<size_t>(to)] = 1;
                stack.push_back({to, 0});
            }
        }
    }
}

std::string concrete(const std::vector<uint8_t> &input, const Classes &k, bool varied)
{
    std::string bytes;
    for (size_t i = 0; i < input.size(); ++i) {
        const std::string &m = k.members[input[i]];
        bytes += varied ? m[i % m.size()] : m[0];
    }
    return bytes;
}

std::string show_classes(const std::vector<uint8_t> &input, const Classes &k)
{
    return "\"" + harness::show(concrete(input, k, false)) + "\"";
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
        Scanner program = proof::read_scanner(scanners[0], scanners[1]);
        Scanner reference = proof::read_scanner(scanners[2], scanners[3]);
        Classes k = join(program, reference);
        check_dfa(program, k, k.program_own, true);
        check_dfa(reference, k, k.reference_own, false);
        Search search(program, reference, k);
        std::vector<Search::Candidate> found = search.run();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (found.empty()) {
            std::cout << "equivalent: fixed point after " << search.states() << " joint states, "
                      << k.count << " byte classes; deepest shortest path " << search.deepest()
                      << " bytes; " << seconds << " s\n";
            outcome = "equivalent";
        } else {
            bool confirmed = false;
            for (const Search::Candidate &c : found) {
                for (bool varied : {false, true}) {
                    std::string input = concrete(c.input, k, varied), got, want;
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
                          << show_classes(found.front().input, k) << " (" << found.front().why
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
void model_outputs(const Scanner &program, const Scanner &reference, const Classes &k, const std::string &input,
                   std::string &program_out, std::string &reference_out)
{
    PathClasses paths(program, k);
    ProgramModel prog{program, k, paths};
    ReferenceModel ref{reference, k};
    RefState r;
    ProgState p;
    auto bytes_of = [&](const Tokens &out, size_t read, std::string &to) {
        for (const Token &t : out)
            to += t.literal ? static_cast<char>(t.byte) : input[read - t.age];
    };
    for (size_t read = 0; read <= input.size(); ++read) {
        bool end = read == input.size();
        size_t now = end ? read : read + 1;
        auto window = [&](int age) -> Mask {
            return age >= 1 && static_cast<size_t>(age) <= now ? k.of_byte(static_cast<unsigned char>(input[now - static_cast<size_t>(age)]))
                                                               : all_classes;
        };
        Tokens ref_out;
        std::vector<uint8_t> queue = r.pending;
        if (!end)
            queue.push_back(static_cast<uint8_t>(k.of[static_cast<unsigned char>(input[read])]));
        r = ref.feed(r, queue, end, ref_out);
        std::vector<ProgResult> b = prog.feed(p, end ? -1 : k.of[static_cast<unsigned char>(input[read])], end, window);
        if (b.size() != 1)
            throw std::runtime_error("the model of the program's scanner branches on a known input");
        p = b[0].state;
        bytes_of(ref_out, now, reference_out);
        bytes_of(b[0].out, now, program_out);
    }
}

int model(const Programs &programs, const std::vector<std::string> &scanners, uint64_t seed, long count)
{
    Scanner program = proof::read_scanner(scanners[0], scanners[1]);
    Scanner reference = proof::read_scanner(scanners[2], scanners[3]);
    Classes k = join(program, reference);
    SplitMix random{seed};
    Tally tally;
    for (long i = 0; i < count; ++i) {
        std::string input = listings::random_listing(random, 120);
        std::string model_program, model_reference, real_program, real_reference;
        model_outputs(program, reference, k, input, model_program, model_reference);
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
        if (mode == "check" && rest.size() == 4 && have_programs)
            return check(programs, rest, expect);
        if (mode == "model" && rest.size() == 6 && have_programs)
            return model(programs, {rest.begin(), rest.begin() + 4}, std::stoull(rest[4]), std::stol(rest[5]));
        throw std::runtime_error("usage: equivalence check --program P --reference R [--launcher W]... "
                                 "PROGRAM.cpp PROGRAM.view "
                                 "REFERENCE.cpp REFERENCE.view [--expect equivalent|counterexample|undecided]\n"
                                 "       equivalence model --program P --reference R [--launcher W]... "
                                 "PROGRAM.cpp PROGRAM.view "
                                 "REFERENCE.cpp REFERENCE.view SEED COUNT");
    } catch (const Undecided &e) {
        std::cout << "cannot decide: " << e.what() << "\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "equivalence: " << e.what() << "\n";
        return 2;
    }
}
