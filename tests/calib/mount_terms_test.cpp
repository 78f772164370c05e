// The mount's kept terms in VX54.INI: read back as written beside the rest
// of the scope's section, cleared without touching it, and anything damaged
// or beyond the model's bounds named and not used.
#include <string>

#include "calib/mount_terms.h"
#include "calib/scope_site.h"
#include "support/harness.h"

namespace {
const char* const SECTION = "Scope Dob";
// The other scope has a MOUNT_CONE of its own, which catches a read or a clear that strays out of
// its section; the comment line catches a rewrite that drops what it does not know.
const std::string BESIDE = "[Scope Dob]\nLATITUDE=40.1\n; the tripod on the patio\nLONGITUDE=-3.7\n[Scope Other]\nMOUNT_CONE=0.2\n";
}  // namespace

TEST(MountTerms, ReadBackBesideTheSiteAndClearedAlone) {
    MountTermsRecord t;
    t.cone_deg = 0.0875;
    t.nonperp_deg = -0.0412;
    t.date = "2027-03-01";
    const std::string text = mount_terms_to_ini(BESIDE, SECTION, t);
    MountTermsRecord back;
    std::string problem;
    ASSERT_EQ(mount_terms_from_ini(text, SECTION, back, problem), MountTermsRead::ok) << problem;
    EXPECT_DOUBLE_EQ(back.cone_deg, 0.0875);
    EXPECT_DOUBLE_EQ(back.nonperp_deg, -0.0412);
    EXPECT_EQ(back.date, "2027-03-01");
    EXPECT_NE(text.find("; the tripod on the patio"), std::string::npos);
    SiteRecord site;
    // The site shares the section with the mount terms and must still be readable after they are
    // written.
    EXPECT_TRUE(site_from_ini(text, SECTION, site));
    // Cleared: the section as it was; the other scope keeps its own.
    EXPECT_EQ(mount_terms_cleared(text, SECTION), BESIDE);
    // No mount keys in the section is the ordinary state of a scope and gives `none`, not
    // `damaged`, even though Scope Other has one.
    EXPECT_EQ(mount_terms_from_ini(BESIDE, SECTION, back, problem), MountTermsRead::none);
}

// Terms are checked in the order cone, nonperp, date, and the first bad one is named: with
// MOUNT_NONPERP alone, both the cone and the date are absent and the cone is reported. An empty
// value counts as not a number, not as missing, and text after a number spoils it, as in 0.05deg.
// The bound of 1 degree holds for both signs.
TEST(MountTerms, DamagedOrBeyondTheBoundsAreNamedAndNotUsed) {
    struct Case {
        const char* keys;
        const char* named;  // in the problem
    } cases[] = {
        {"MOUNT_CONE=abc\nMOUNT_NONPERP=0.05\nMOUNT_DATE=2027-03-01\n", "MOUNT_CONE in [Scope Dob] of VX54.INI is not a number"},
        {"MOUNT_CONE=\nMOUNT_NONPERP=0.05\nMOUNT_DATE=2027-03-01\n", "MOUNT_CONE in [Scope Dob] of VX54.INI is not a number"},
        {"MOUNT_CONE=0.1\nMOUNT_NONPERP=0.05deg\nMOUNT_DATE=2027-03-01\n", "MOUNT_NONPERP in [Scope Dob] of VX54.INI is not a number"},
        {"MOUNT_CONE=nan\nMOUNT_NONPERP=0.05\nMOUNT_DATE=2027-03-01\n", "MOUNT_CONE in [Scope Dob] of VX54.INI is not a number"},
        {"MOUNT_CONE=47.876\nMOUNT_NONPERP=0.05\nMOUNT_DATE=2027-03-01\n", "MOUNT_CONE in [Scope Dob] of VX54.INI is beyond 1 degree"},
        {"MOUNT_CONE=0.1\nMOUNT_NONPERP=-1.5\nMOUNT_DATE=2027-03-01\n", "MOUNT_NONPERP in [Scope Dob] of VX54.INI is beyond 1 degree"},
        {"MOUNT_CONE=0.1\nMOUNT_DATE=2027-03-01\n", "MOUNT_NONPERP in [Scope Dob] of VX54.INI is missing"},
        {"MOUNT_NONPERP=0.05\n", "MOUNT_CONE in [Scope Dob] of VX54.INI is missing"},
        {"MOUNT_CONE=0.1\nMOUNT_NONPERP=0.05\n", "MOUNT_DATE in [Scope Dob] of VX54.INI is no date"},
        {"MOUNT_CONE=0.1\nMOUNT_NONPERP=0.05\nMOUNT_DATE=yesterday\n", "MOUNT_DATE in [Scope Dob] of VX54.INI is no date"},
        {"MOUNT_CONE=0.1\nMOUNT_NONPERP=0.05\nMOUNT_DATE=1999-03-01\n", "MOUNT_DATE in [Scope Dob] of VX54.INI is no date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        MountTermsRecord t;
        // 7 lies beyond the bound, so no accepted read could have produced it.
        t.cone_deg = 7;  // left alone
        std::string problem;
        EXPECT_EQ(mount_terms_from_ini(std::string("[Scope Dob]\n") + c.keys, SECTION, t, problem),
                  MountTermsRead::damaged);
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        // The record is filled whole or not at all: where MOUNT_CONE=0.1 is good but MOUNT_NONPERP
        // is missing, the good cone is not copied either.
        EXPECT_EQ(t.cone_deg, 7);
    }
}
