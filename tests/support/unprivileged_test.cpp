// The helper that runs a part of a permission test as an ordinary user.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

TEST(RunUnprivileged, BodyRunsAsAnOrdinaryUserAndItsValueComesBack) {
    const bool root = geteuid() == 0;
    const uid_t expected = root ? UNPRIVILEGED_UID : geteuid();
    for (int value : {0, 3, 127, 255})
        EXPECT_EQ(run_unprivileged([&] { return geteuid() == expected && getuid() == expected ? value : 200; }), value)
            << value;
    // Nothing of root's is left: no supplementary group, and a folder only
    // its owner may enter is closed to the body.
    TempWorkDir dir;
    mkdir("own", 0700);
    const int wrote = run_unprivileged([] {
        FILE* f = std::fopen("own/x", "w");
        if (f) std::fclose(f);
        return f ? 1 : 0;
    });
    EXPECT_EQ(wrote, root ? 0 : 1);
    if (root) {
        EXPECT_EQ(run_unprivileged([] { return getgroups(0, nullptr); }), 0);
    }
    // A body that dies gives -1.
    EXPECT_EQ(run_unprivileged([]() -> int { abort(); }), -1);
}
