#!/usr/bin/env bash
# tools/check-globals on small trees. In the headers of the "cases" tree the
# lines the check must report end in "// flag"; it must report those lines
# and no others. Then a few messages word for word, the allow annotation
# (printed with its reason; one with no reason, in a block comment or with
# nothing to allow is a finding), and a clean tree.
# Usage: check_globals_test.sh PATH/TO/check-globals
set -uo pipefail
check="${1:?usage: $0 PATH/TO/check-globals}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# header TREE PATH: writes stdin to TREE/src/PATH.
header() {
  mkdir -p "$(dirname "$scratch/$1/src/$2")"
  cat >"$scratch/$1/src/$2"
}

# run TREE: the check's output in $out, its status in $status.
run() {
  out="$("$check" --root "$scratch/$1" 2>&1)"
  status=$?
}

# has NAME LINE...: each LINE is a whole line of $out.
has() {
  local name="$1" text
  shift
  for text in "$@"; do
    grep -qxF -- "$text" <<<"$out" || { fail "$name: no line \"$text\" in:"; echo "$out"; }
  done
}

header cases a/variables.h <<'EOF'
#pragma once
#include <atomic>
#include <functional>
#define MACRO_VAR int macro_made = 0;
#define LONG_MACRO(x) \
    int spliced = x;

extern int counter;  // flag
extern const int limit;
extern constexpr int other = 1;
extern "C" int c_counter;  // flag
extern "C" {
int c_block_var;  // flag
const int c_block_const = 1;
}
extern std::function<void(int&)> hook;  // flag
extern const char* names[];  // flag
extern const char* const fixed_names[];
extern Foo* const the_foo;  // flag
extern const Foo& the_ref;
extern Foo& mutable_ref;  // flag
extern int a_one, a_two;  // flag
extern const int b_one, *b_two;  // flag
extern template class std::vector<int>;

inline int g_inline = 0;  // flag
static int g_static;  // flag
int g_plain;  // flag
thread_local int g_tls = 0;  // flag
constinit int g_constinit = 0;  // flag
inline constexpr int K = 3;
static const double PI_ISH = 3.14;
constexpr const char* NAMES[] = {"a", "b"};
constexpr double LOW = 20, HIGH = 50;
inline const std::vector<int*> table{};
const std::function<void(int&)> fixed_hook = nullptr;
std::atomic<int> hits{0};  // flag
int (*handler)(int);  // flag
int (*const fixed_handler)(int) = nullptr;
Foo& (*fn_ptr_var)();  // flag
inline auto lambda = [](int x) { return x > 0; };  // flag
inline const auto fixed_lambda = [](int x) { return x < 0; };
inline Foo made(1, 2);  // flag
inline std::pair<int, int> pair_init = {1, 2};  // flag
struct Point { int x; int y; } origin;  // flag
struct Plain { int x; };
enum Mode { A, B } mode;  // flag
enum class Kind : int { X, Y };
enum Opaque : int;
template <class T> inline T zero_of = T{};  // flag
template <class T> constexpr T one_of = T{1};
const char* s = "extern int not_this; // nor this";  // flag
const char* const text = R"x(int raw_hidden = 0; " )x";
char c = '"';  // flag
long big = 1'000'000;  // flag
/* int commented_out = 0;
   int still_commented = 0; */
// int line_commented = 0;

namespace app {
int in_namespace = 0;  // flag
namespace {
int hidden = 0;  // flag
}
inline namespace v1 {
long versioned;  // flag
}
}
namespace app::detail {
inline int nested = 0;  // flag
}
namespace alias = app;
using Number = int;
typedef int* IntPtr;
static_assert(sizeof(int) == 4, "int");
#ifdef __cplusplus
extern "C" {
#endif
int c_style_state;  // flag
#ifdef __cplusplus
}
#endif
int after_c_block;  // flag
EOF

header cases b/functions.h <<'EOF'
#pragma once
#include <ostream>
#include <vector>

Foo& get_foo();  // flag
Foo* current();  // flag
const Foo& view_foo();
const Foo* peek();
Foo const* peek_east();
Foo* const fixed_ptr();  // flag
char* buffer();  // flag
void* raw();  // flag
const char* label();
const char** labels();  // flag
const char* const* labels_fixed();
const char*& label_slot();  // flag
Foo&& take();
Foo value();
void set_foo(Foo& f, Foo* g = nullptr);
std::vector<int*> pointers();
std::function<Foo&()> maker();
[[nodiscard]] Foo& marked();  // flag
extern Foo& declared_extern();  // flag
static Foo& file_foo() { static Foo f; return f; }  // flag
inline Foo&
inline_foo()  // flag
{
    static Foo f;
    return f;
}
auto trailing() -> Foo&;  // flag
auto trailing_ok() -> const Foo&;
auto& deduced();  // flag
const auto& deduced_view();
decltype(auto) opaque();
template <class T> T& element(std::vector<T>& v);  // flag
template <class T> const T& element_view(const std::vector<T>& v);
template <> Foo& element<Foo>(std::vector<Foo>& v);  // flag
std::ostream& operator<<(std::ostream& out, const Foo& f);
Foo& operator+=(Foo& a, const Foo& b);
void (*pick_handler(int))(int);
namespace app {
Foo& registry();  // flag
}
inline Foo& app::registry() { static Foo f; return f; }  // flag
inline Foo& ::global_foo() { static Foo f; return f; }  // flag
MACRO_CALL(x);
Foo(int) -> Foo<int>;

class Registry {
public:
    static int count;  // flag
    static inline std::vector<int> items;  // flag
    static Foo* last;  // flag
    static constexpr int MAX = 4;
    static const int MIN;
    static Registry& instance();
    static Registry& instance_defined() { static Registry r; return r; }
    Foo& get();
    Foo* peek() { return nullptr; }
    int plain_member = 0;
    int* plain_pointer = nullptr;
    struct Inner {
        static int deep;  // flag
        Inner() = default;
    };
    enum Side { LEFT, RIGHT };
    Registry() : a_(1), b_{2} {}
    Registry& operator=(const Registry&) = delete;
    friend Foo& befriended(Registry& r);
private:
    int a_, b_;
};
inline Foo& Registry::get() { static Foo f; return f; }
EOF

# The lines marked "// flag" are the lines reported, no more, no fewer.
before=$failures
run cases
[ "$status" -eq 1 ] || fail "cases: status $status, wanted 1"
want="$(cd "$scratch/cases" && grep -n '// flag' src/*/*.h | cut -d: -f1,2 | sort)"
got="$(grep -E '^src/[^ ]+:[0-9]+: ' <<<"$out" | cut -d: -f1,2 | sort -u)"
if [ "$want" != "$got" ]; then
  fail "cases: the reported lines are not the marked ones"
  diff <(echo "$want") <(echo "$got") | sed 's/^</  not reported:/; s/^>/  reported, not marked:/' | grep -v '^[0-9]'
fi
# at FILE TEXT: the number of the line of cases/src/FILE that starts with TEXT.
at() { grep -nF -- "$2" "$scratch/cases/src/$1" | head -1 | cut -d: -f1; }
# Each finding is file:line: text, then its reason on the next line.
findings="$(grep -cE '^src/[^ ]+:[0-9]+: ' <<<"$out")"
reasons="$(grep -cE '^    [a-z]' <<<"$out")"
[ "$findings" -eq "$reasons" ] || fail "cases: $findings findings but $reasons reasons"
has cases \
  "src/a/variables.h:$(at a/variables.h 'extern int counter;'): extern int counter;" \
  "    extern and not const: any file that includes the header can change it" \
  "src/a/variables.h:$(at a/variables.h 'static int g_static;'): static int g_static;" \
  "    a namespace-scope variable that is not const: every file that includes the header gets a changeable copy of its own" \
  "src/a/variables.h:$(at a/variables.h 'inline int g_inline = 0;'): inline int g_inline = 0;" \
  "    a namespace-scope variable that is not const: state any includer can change" \
  "src/a/variables.h:$(at a/variables.h 'extern Foo* const the_foo;'): extern Foo* const the_foo;" \
  "    not const all the way down: through it any includer reaches and can change the object it points to" \
  "src/b/functions.h:$(at b/functions.h 'Foo& get_foo();'): Foo& get_foo();" \
  "    a free function that returns a non-const reference: it hands out changeable state (the way file-scope state leaks out of a header)" \
  "src/b/functions.h:$(at b/functions.h 'Foo* current();'): Foo* current();" \
  "    a free function that returns a pointer to something not const: it hands out changeable state (the way file-scope state leaks out of a header)" \
  "src/b/functions.h:$(at b/functions.h 'inline_foo()'): inline Foo& inline_foo()" \
  "src/b/functions.h:$(at b/functions.h 'static int count;'): static int count;" \
  "    a static data member that is not const: one changeable object shared by every includer"
[ "$failures" -eq "$before" ] && echo "ok cases"

# The allow annotation: printed with its reason, and then no finding; one
# that allows nothing, has no reason or is not a // comment is a finding.
header allow platform/console.h <<'EOF'
#pragma once
Console& console();  // check-globals: allow (the one terminal of the process)
extern int g_fault;  //   check-globals:   allow   (a test hook (set by tests only))
constexpr int FINE = 1;  // check-globals: allow (stale)
extern int no_reason;  // check-globals: allow ()
extern int block_style;  /* check-globals: allow (a reason) */
// check-globals: allow (on a line of its own, above what it means)
extern int above;
EOF
before=$failures
run allow
[ "$status" -eq 1 ] || fail "allow: status $status, wanted 1"
has allow \
  "src/platform/console.h:2: allowed: Console& console();" \
  "    reason given: the one terminal of the process" \
  "src/platform/console.h:3: allowed: extern int g_fault;" \
  "    reason given: a test hook (set by tests only)" \
  "src/platform/console.h:4: constexpr int FINE = 1; // check-globals: allow (stale)" \
  "    a check-globals annotation with nothing to allow on its line" \
  "src/platform/console.h:5: extern int no_reason; // check-globals: allow ()" \
  "    not an annotation this check reads: it takes // check-globals: allow (reason), with a reason" \
  "src/platform/console.h:5: extern int no_reason;" \
  "src/platform/console.h:6: extern int block_style; /* check-globals: allow (a reason) */" \
  "src/platform/console.h:7: // check-globals: allow (on a line of its own, above what it means)" \
  "src/platform/console.h:8: extern int above;" \
  "check-globals: 7 finding(s) in 1 of 1 headers, 2 allowed"
[ "$failures" -eq "$before" ] && echo "ok allow"

# Only allowed ones: they are printed, and the check passes.
header allowed-only platform/clock.h <<'EOF'
#pragma once
Clock& system_clock();  // check-globals: allow (the clock in use)
EOF
before=$failures
run allowed-only
[ "$status" -eq 0 ] || fail "allowed-only: status $status, wanted 0"
has allowed-only \
  "src/platform/clock.h:2: allowed: Clock& system_clock();" \
  "    reason given: the clock in use" \
  "check-globals: 1 headers, none exports mutable state, 1 allowed"
[ "$failures" -eq "$before" ] && echo "ok allowed-only"

# A clean tree: constants, functions that return values or const access,
# classes with members; a .cpp file may keep its state (it is not read).
header clean sky/clock.h <<'EOF'
#pragma once
#include <string>
constexpr double RATE = 1.0027;
extern const char* const NAMES[3];
const std::string& clock_name();
double seconds();
class Clock {
public:
    double& mono() { return mono_; }
private:
    double mono_ = 0;
};
EOF
mkdir -p "$scratch/clean/src/sky"
echo 'int g_state = 0; int& state() { return g_state; }' >"$scratch/clean/src/sky/clock.cpp"
before=$failures
run clean
[ "$status" -eq 0 ] || fail "clean: status $status, wanted 0"
has clean "check-globals: 1 headers, none exports mutable state"
[ "$failures" -eq "$before" ] && echo "ok clean"

[ "$failures" -eq 0 ]
