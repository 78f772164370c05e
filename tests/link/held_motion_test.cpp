// Who holds the planetarium's arrow buttons when several clients press
// them: each axis belongs to the client that last set it turning, and a
// client that goes stops exactly the axes it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/held_motion.h"

namespace {
constexpr uint64_t A = 7, B = 8;

// One thing a client does: "Mn".."Qw" press or let go a button; "gone"
// is the client closing or falling silent. Then the motion it leaves.
struct Step {
    uint64_t client;
    const char* what;
    int alt, az;
    uint64_t alt_owner, az_owner;
};

void apply(LinkMotion& m, const Step& s) {
    const std::string w = s.what;
    if (w == "gone")
        release_client(m, s.client);
    else
        press_arrow(m, s.client, w[1], w[0] == 'M');
}
}  // namespace

TEST(LinkHeldMotion, EachAxisBelongsToTheClientThatSetItTurning) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"A's motion outlives B's press and let-go of the other axis, not A",
         {{A, "Ms", -1, 0, A, 0}, {B, "Me", -1, -1, A, B}, {B, "Qe", -1, 0, A, 0}, {A, "gone", 0, 0, 0, 0}}},
        {"B's own axis turns on when A goes",
         {{A, "Mn", 1, 0, A, 0}, {B, "Mw", 1, 1, A, B}, {A, "gone", 0, 1, 0, B}, {B, "gone", 0, 0, 0, 0}}},
        {"a press on a held axis takes it over: the first client's going leaves it",
         {{A, "Mn", 1, 0, A, 0}, {B, "Mn", 1, 0, B, 0}, {A, "gone", 1, 0, B, 0}, {B, "gone", 0, 0, 0, 0}}},
        {"...also the other way; the first client's let-go of its own way leaves it",
         {{A, "Mn", 1, 0, A, 0}, {B, "Ms", -1, 0, B, 0}, {A, "Qn", -1, 0, B, 0}, {B, "Qs", 0, 0, 0, 0}}},
        {"any client stops an axis another holds",
         {{A, "Mw", 0, 1, 0, A}, {B, "Qw", 0, 0, 0, 0}, {A, "gone", 0, 0, 0, 0}}},
        {"a let-go of the other way stops nothing",
         {{A, "Mw", 0, 1, 0, A}, {B, "Qe", 0, 1, 0, A}, {A, "Qe", 0, 1, 0, A}}},
        {"a client pressing its own axis again still holds it",
         {{A, "Me", 0, -1, 0, A}, {A, "Me", 0, -1, 0, A}, {B, "gone", 0, -1, 0, A}, {A, "gone", 0, 0, 0, 0}}},
        {"one client holds both axes and goes",
         {{A, "Mn", 1, 0, A, 0}, {A, "Mw", 1, 1, A, A}, {B, "gone", 1, 1, A, A}, {A, "gone", 0, 0, 0, 0}}},
        {"of two axes, the one taken over stays with its new holder",
         {{A, "Mn", 1, 0, A, 0}, {A, "Mw", 1, 1, A, A}, {B, "Ms", -1, 1, B, A}, {A, "gone", -1, 0, B, 0}}},
        {"a client that goes after letting go leaves nothing to stop",
         {{A, "Ms", -1, 0, A, 0}, {A, "Qs", 0, 0, 0, 0}, {B, "Ms", -1, 0, B, 0}, {A, "gone", -1, 0, B, 0}}},
    };
    for (const auto& c : cases) {
        LinkMotion m;
        m.coarse = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            apply(m, s);
            const std::string at = std::string(c.what) + ", step " + std::to_string(i + 1) + " " + s.what;
            EXPECT_EQ(m.alt, s.alt) << at;
            EXPECT_EQ(m.az, s.az) << at;
            EXPECT_EQ(m.alt_owner, s.alt_owner) << at;
            EXPECT_EQ(m.az_owner, s.az_owner) << at;
            EXPECT_FALSE(m.coarse) << at << ": the step size is nobody's to change here";
        }
    }
}

