/*
 * Runs the text-screen dialogues for the pointing model, while the points, the fit and its
 * judgement are held behind calls such as model_star_points, last_model_fit and model_judgement. A
 * new point comes from a centred star, a synced point or a recentred target. Each of these paths
 * ends in add_point, which hands the point to the fit and, if it is accepted, opens model_screen.
 * That screen redraws itself from the current fit after each command, so a dropped point or a
 * refused fit shows at once. Kept mount terms are loaded by take_kept_mount_terms and can be
 * forgotten from the same screen.
 */
#include "align/pointing_model.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "align/goto_slew.h"
#include "align/reference_stars.h"
#include "drive/pan.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "sky/angles.h"
#include "sky/pointing.h"

namespace {
// Twenty characters is the width of the name column in model_screen, so a longer name cannot push
// the figures after it out of line.
std::string short_name(const std::string& s) { return s.size() > 20 ? s.substr(0, 20) : s; }

std::string hms(double hours) {
    // The added millionth of a second keeps a time that rounding left just under a whole second
    // from losing that second. It can also lift the sum to 86400: 23.9999999999 h gives
    // 86399.99999964 s, then 86400 after the addition and the floor, which the % 24 below prints
    // as 00:00:00.
    const int s = static_cast<int>(std::floor(fold(hours, 24, 0, Upper::OUT) * 3600 + 1e-6));
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    return b;
}

int point_count() { return static_cast<int>(model_star_points().size()); }

// A line of the screen, broken after a comma to stay within 79 columns.
void print_wrapped(const std::string& text) {
    std::string rest = text;
    while (rest.size() > 79) {
        // The search starts at 78 because the comma found there is printed as the 79th column. The
        // comma and its blank are left out of both halves: the print adds the comma back, and the
        // next line starts with two blanks as an indent.
        size_t cut = rest.rfind(", ", 78);
        if (cut == std::string::npos) cut = 78;
        cprint("%s,\n", rest.substr(0, cut).c_str());
        rest = "  " + rest.substr(cut + 2);
    }
    cprint("%s\n", rest.c_str());
}

// Why a fit is not used, as the refusal line says it.
std::string fault_text(ModelFault fault, const ModelFit& f, double alignment_latitude) {
    switch (fault) {
        case ModelFault::rms: return format_text("RMS %.2f arcmin is beyond %.0f", f.rms_arcmin, MODEL_MOST_RMS_ARCMIN);
        case ModelFault::latitude:
            return format_text("the latitude would move %.2f deg from the alignment's (beyond %.0f)",
                               f.latitude_deg - alignment_latitude, MODEL_MOST_FRAME_SHIFT_DEG);
        // The remainder takes the shorter way round the day, so an offset of 23.99 h reads as -36
        // s and not as nearly a whole day. The limit is held in degrees; the sky turns 15 degrees
        // an hour, so one degree is 240 s.
        case ModelFault::lst:
            return format_text("the LST would move %+.0f s from the alignment's (beyond %.0f)",
                               std::remainder(f.lst_offset_hours, 24.0) * 3600, MODEL_MOST_FRAME_SHIFT_DEG * 240);
        case ModelFault::cone:
            return format_text("a cone of %+.3f deg is beyond %.0f deg", f.terms.cone, MODEL_MOST_CONE_DEG);
        case ModelFault::nonperp:
            return format_text("axes %+.3f deg out of square is beyond %.0f deg", f.terms.nonperp, MODEL_MOST_NONPERP_DEG);
        // The scale terms are departures from 1, so a term of 0.02 is shown as x1.02000, and the
        // limit, a fraction too, is multiplied by 100 to read as a percentage.
        case ModelFault::az_scale:
            return format_text("an azimuth scale x%.5f is beyond %.0f %%", 1 + f.terms.az_scale, 100 * MODEL_MOST_SCALE);
        case ModelFault::alt_scale:
            return format_text("an altitude scale x%.5f is beyond %.0f %%", 1 + f.terms.alt_scale, 100 * MODEL_MOST_SCALE);
        case ModelFault::none: break;
    }
    return {};
}

// A sentence broken between words to stay within 79 columns.
void print_words(const std::string& text) {
    for (const std::string& l : wrap_words(text, 79)) cprint("%s\n", l.c_str());
}

// Sorts each term into one list at most: fitted, held near its start, or waiting for more points.
// Lists that stay empty print no line.
void print_terms(const MountFrame& frame) {
    const ModelFit& f = last_model_fit();
    const ModelJudgement& j = model_judgement();
    const bool refused = j.fault != ModelFault::none;
    const bool in_use = model_in_use() || refused;  // a refused fit's terms are shown as fitted
    const MountTermsRecord* kept = kept_mount_terms();
    if (!in_use)
        cprint("Terms: the alignment's LST and latitude %.2f, the zero points.\n", frame.latitude_deg);
    else
        cprint("Terms: LST %+.1f s, latitude %.3f, zero points az %+.3f alt %+.3f deg\n", f.lst_offset_hours * 3600,
               f.latitude_deg, f.terms.az_zero, f.terms.alt_zero);
    std::string used, undetermined, later;
    // The order must follow ModelTerm, since k indexes this array, f.used and f.undetermined, and
    // is cast to the enum for the name. The two angles come before the two scales, which the
    // comparisons with TERM_NONPERP and TERM_AZ_SCALE rely on.
    const double value[TERM_COUNT] = {f.terms.cone, f.terms.nonperp, f.terms.az_scale, f.terms.alt_scale};
    // With no model in use nothing is allowed, so each term that the mount does not keep falls
    // through to the list waiting for more points.
    const int allowed = in_use ? terms_allowed(point_count()) : 0;
    for (int k = 0; k < TERM_COUNT; ++k) {
        const std::string name = model_term_name(static_cast<ModelTerm>(k));
        // A term the mount keeps stands at its kept value where not fitted.
        const bool held = kept && k <= TERM_NONPERP;
        // The term and its value: an angle, or a scale as a factor.
        const std::string with_value = k < TERM_AZ_SCALE ? format_text("%s %+.3f deg", name.c_str(), value[k])
                                                         : format_text("%s x%.5f", name.c_str(), 1 + value[k]);
        // The order of these tests matters: a kept term that the fit did determine is listed with
        // its fitted value, and only one that was not fitted is left to the kept line.
        if (in_use && f.used[k]) {
            used += (used.empty() ? "" : ", ") + with_value;
        } else if (held) {
            // Without this skip a kept term could be listed as being at 0 until more points,
            // though it stands at its kept value.
            continue;  // on the kept line below
        } else if (in_use && f.undetermined[k]) {
            undetermined += (undetermined.empty() ? "" : ", ") + with_value;
        } else if (k >= allowed) {
            later += (later.empty() ? "" : ", ") + name;
        }
    }
    if (!used.empty()) print_wrapped((refused ? "Fitted, not in use: " : "In use: ") + used);
    if (!undetermined.empty()) print_wrapped("Held near their start (the points fix them little): " + undetermined);
    if (!later.empty()) print_wrapped("At 0 until more points: " + later);
    if (kept)
        print_words(format_text("Mount terms from %s: cone %+.3f, out of square %+.3f deg; F forgets",
                                  kept->date.c_str(), kept->cone_deg, kept->nonperp_deg));
}

// What the screen says of a refused fit and of a point that stands out.
void print_judgement() {
    const ModelJudgement& j = model_judgement();
    const std::vector<ModelStarPoint>& pts = model_star_points();
    // The judgement counts points from 0, while the rows on the screen and the D command count
    // from 1, so index 2 is named as point 3.
    const auto named = [&](int i) {
        return format_text("%d (%s)", i + 1, short_name(pts[static_cast<size_t>(i)].name).c_str());
    };
    if (j.fault != ModelFault::none) {
        print_words("Refused: " + fault_text(j.fault, last_model_fit(), model_alignment_latitude()) +
                      ". The model in use is the one before.");
        if (j.most_likely_wrong >= 0)
            print_words(format_text("Point %s is most likely wrong: D%d drops it.", named(j.most_likely_wrong).c_str(),
                                      j.most_likely_wrong + 1));
    }
    // When a refusal has already named this same point as most likely wrong, it is not named a
    // second time here.
    if (j.likely_other_star >= 0 && j.likely_other_star != j.most_likely_wrong)
        print_words(format_text("Point %s is likely another star: %.1f' from where the others put it.",
                                  named(j.likely_other_star).c_str(),
                                  j.other_star_off_arcmin));
    else if (j.likely_other_star >= 0 && j.fault == ModelFault::none)
        print_words(format_text("Point %s is likely another star: %.1f' from where the others put it; D%d drops it.",
                                  named(j.likely_other_star).c_str(),
                                  j.other_star_off_arcmin, j.likely_other_star + 1));
}

// The marks beside a point's row.
std::string point_marks(size_t i) {
    const ModelJudgement& j = model_judgement();
    const ModelStarPoint& p = model_star_points()[i];
    std::string m;
    // The first mark is set off from the residual by two blanks and later ones by a comma, giving
    // for example "  worst, not used".
    const auto add = [&](const char* what) { m += (m.empty() ? "  " : ", ") + std::string(what); };
    // A point likely to be another star gets that mark in place of "worst", never both. "Worst"
    // also needs more than two points, the same condition under which model_screen offers D.
    if (static_cast<int>(i) == j.likely_other_star) add("likely another star");
    else if (static_cast<int>(i) == last_model_fit().worst && point_count() > 2) add("worst");
    if (!p.in_model) add("not used");
    return m;
}

// F at the model's screen: the mount's kept terms forgotten, after a y.
std::string forget_terms_dialogue(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    const MountTermsRecord* kept = kept_mount_terms();
    if (!kept) return {};
    // The date is read through the kept pointer here, before forget_mount_terms runs; do not use
    // the pointer after that call, as the record it points to is the one being forgotten.
    cprint("\nForget the mount's terms kept from %s (for a mount taken apart)? (y/n) ", kept->date.c_str());
    const int a = read_reply_byte(true);
    if (a != 'y' && a != 'Y') return {};
    const std::string problem = forget_mount_terms(cal, axes, frame, night);
    // The two outcomes differ in how long they last: here the terms are gone from this session but
    // remain in the file, so a later start can load them again. The text returned becomes the note
    // on the next draw of model_screen.
    if (!problem.empty()) return "The terms are forgotten for tonight, but VX54.INI kept them: " + problem;
    return "The mount's terms are forgotten: the next alignments start from two stars alone.";
}

// A point added: the fit, and the screen. A point that fixes nothing
// (the same place twice) is not kept.
std::optional<AddedModelPoint> add_point(Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                         const ModelStarPoint& p, std::optional<double> ra = std::nullopt,
                                         std::optional<double> dec = std::nullopt) {
    if (!add_model_point(cal, axes, frame, night, p)) {
        clear_screen();
        move_cursor(11, 1);
        cprint("The points do not fix a model with this one (too close together?).\nThe point is not kept. Hit ret.");
        wait_return();
        return std::nullopt;
    }
    // The angles are worked out before model_screen opens, because its A command can change DSA
    // and DSAL, and the same steps would then give other degrees. For a synced point ra and dec
    // stay empty, so the log gets no J2000 place for it.
    const AddedModelPoint added{p.name, ra, dec, cal.DSAL * p.alt_steps,
                                fold(cal.DSA * p.az_steps, 360, 0, Upper::OUT)};
    model_screen(cal, axes, frame, night);
    return added;
}

std::optional<AddedModelPoint> centre_and_add(Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                              const std::string& name, double ra, double dec) {
    draw_screen(cal, axes, frame, night);
    cprint("\nADD %s TO THE POINTING MODEL\nCentre it with the cursor keys: their steps are counted (a nudge at the "
           "main\nmenu is not).\n",
           short_name(name).c_str());
    // The point is built only after the pan returns, so that it takes the counters as they stand
    // with the star centred. The full name goes into the point; only the prompt above uses the
    // shortened one.
    start_pan(cal, axes, frame, night, PanLimits::mount);
    return add_point(cal, axes, frame, night, centred_point(cal, axes, frame, name, ra, dec), ra, dec);
}
}  // namespace

// Each pass fetches the fit and the points anew, draws them, then reads one command. An unknown
// command or a number out of range just redraws the screen, and an empty line is the way out.
void model_screen(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    std::string note;
    for (;;) {
        clear_screen();
        const ModelFit& f = last_model_fit();
        const std::vector<ModelStarPoint>& pts = model_star_points();
        cprint("POINTING MODEL: %d points, RMS %.2f arcmin\n", point_count(), f.rms_arcmin);
        cprint(" #  point                   alt      az   residual\n");
        for (size_t i = 0; i < pts.size(); ++i) {
            const ModelStarPoint& p = pts[i];
            // A point without a residual in the fit is shown with 0, which keeps the read inside
            // the vector.
            const double r = i < f.residual_arcmin.size() ? f.residual_arcmin[i] : 0;
            cprint("%2d  %-20s %6.2f  %6.2f  %6.2f'%s\n", static_cast<int>(i + 1), short_name(p.name).c_str(),
                   cal.DSAL * p.alt_steps, fold(cal.DSA * p.az_steps, 360, 0, Upper::OUT), r, point_marks(i).c_str());
        }
        print_terms(frame);
        print_judgement();
        if (model_scales_in_use())
            cprint("The scales act in the model; A makes them DSA and DSAL (Exit/Save stores them).\n");
        if (!note.empty()) print_words(note);
        // Cleared once shown, so a note set by one command appears on the next draw only.
        note.clear();
        if (pts.size() > 2)
            cprint("D and a number drops a point (D%d the worst); Return: done. ", f.worst + 1);
        else
            cprint("Return: done. ");
        const std::string line = read_text(8);
        if (line.empty()) return;
        const char c = line[0];
        // The letter counts only while the scales are in use; otherwise it falls through to the
        // test for D below and is ignored. Accepting changes cal in memory, and Exit/Save is what
        // stores it.
        if ((c == 'a' || c == 'A') && model_scales_in_use()) {
            if (accept_model_scales(cal))
                note = "DSA and DSAL now hold the scales.";
            else
                note = format_text("A refused: the scales would stand more than %.0f %% from the calibration's. A scale "
                                   "that far off wants the scale calibration (Calibrations 1 and 2).",
                                   100 * MODEL_MOST_SCALE);
            continue;
        }
        if ((c == 'f' || c == 'F') && kept_mount_terms()) {
            note = forget_terms_dialogue(cal, axes, frame, night);
            continue;
        }
        if (c != 'd' && c != 'D') continue;
        int n = 0;
        // The text after the letter must parse as a number from 1 to the point count: D3 gives n =
        // 3, which drops index 2. The lower bound matters, since n - 1 becomes an unsigned index
        // and 0 would wrap to a huge one.
        if (parse_int(std::string_view(line).substr(1), n) < 1 || n < 1 || n > point_count()) continue;
        if (point_count() <= 2) {
            note = "Two points are the least: the model keeps them.";
            continue;
        }
        // A false result means the remaining points cannot fix a model, and the point stays in the
        // list.
        if (!drop_model_point(cal, axes, frame, night, static_cast<size_t>(n - 1)))
            note = "Without that point the model is not fixed: it is kept.";
    }
}

// Needs an aligned mount and a model that already has two points, and returns without a word
// otherwise. An empty result covers every way of leaving without a point: a cancel, a slew that
// did not finish or a point that was not kept.
std::optional<AddedModelPoint> add_model_star(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    if (!frame.is_aligned || point_count() < 2) return std::nullopt;
    clear_screen();
    move_cursor(6, 1);
    cprint("ADD A STAR TO THE POINTING MODEL (now %d points)\n", point_count());
    cprint("Each star centred becomes a point of the model; with more points it takes up\nmore of the mount's own "
           "errors (3: cone, 4: axes out of square, 5: both scales).\n\n");
    const bool full = point_count() >= MODEL_MOST_POINTS;
    const ModelTarget target = model_target();
    ModelStarPoint synced;
    const bool have_sync = model_synced_point(synced);
    if (full) {
        cprint("The model is full (%d points): drop a point first (M).\n", MODEL_MOST_POINTS);
    } else {
        if (target.known)
            cprint("  Return  the last goto's target%s%s\n", target.name.empty() ? "" : ", ",
                   short_name(target.name).c_str());
        cprint("  1-20    a reference star (the telescope goes to it first)\n");
        if (have_sync) cprint("  S       the point synced from the link at LST %s\n", hms(synced.lst).c_str());
    }
    cprint("  M       the model as it stands (residuals, drop a point)\n");
    cprint("  0       back to the main menu\nSelect: ");
    const std::string line = read_text(8);
    // Tested before the full model is turned away below, because the model's screen is where a
    // point is dropped to make room.
    if (line == "m" || line == "M") {
        model_screen(cal, axes, frame, night);
        return std::nullopt;
    }
    if (full) return std::nullopt;
    if (line.empty()) {
        if (!target.known) return std::nullopt;
        return centre_and_add(cal, axes, frame, night, target.name.empty() ? "goto target" : target.name, target.ra,
                              target.dec);
    }
    if ((line == "s" || line == "S") && have_sync) {
        // The synced point is given up before it is tried, so one that the fit turns down is not
        // offered again.
        model_forget_sync();
        return add_point(cal, axes, frame, night, synced);
    }
    int n = 0;
    // The 0 of the menu leaves here as well, being below 1. The upper bound keeps n - 1 within the
    // twenty stars the menu offers.
    if (parse_int(line, n) < 1 || n < 1 || n > 20) return std::nullopt;
    double ra, dec;
    reference_star_position(REFERENCE_STARS[n - 1], current_sky_frame(), ra, dec);
    clear_screen();
    cprint("SLEWING TELESCOPE");
    const SlewOutcome slewed = slew_to_target(cal, axes, frame, night, Target::j2000(ra, dec));
    // Centring follows only a finished slew; after any other outcome the user is told and no point
    // is made.
    if (!slewed.done()) {
        tell_slew_outcome(cal, axes, frame, night, slewed);
        return std::nullopt;
    }
    // The name is cut from a fixed place in the table's row, 11 characters from offset 5, and the
    // loop below strips the blanks that pad it.
    std::string name = std::string(REFERENCE_STARS[n - 1].row).substr(5, 11);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    model_name_target(name);
    return centre_and_add(cal, axes, frame, night, name, ra, dec);
}

// Unlike centre_and_add this runs no pan: the counters are taken as they stand, so the target must
// still be centred when it is called.
std::optional<AddedModelPoint> offer_model_point(Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                                 double ra, double dec) {
    clear_screen();
    move_cursor(10, 1);
    cprint("The recentred target can be a point of the pointing model (now %d points),\nin place of a change of the "
           "scales. Add it to the model? (y/n) ",
           point_count());
    const int a = read_reply_byte(true);
    if (a != 'y' && a != 'Y') return std::nullopt;
    if (point_count() >= MODEL_MOST_POINTS) {
        clear_screen();
        move_cursor(11, 1);
        cprint("The model is full (%d points): drop a point first. Hit ret.", MODEL_MOST_POINTS);
        wait_return();
        return std::nullopt;
    }
    const ModelTarget& t = model_target();
    // The exact comparison of the coordinates is meant to match only the very same target. If
    // either differs at all, the point gets the plain name "goto target" and not the name of some
    // other object.
    const bool named = t.known && t.ra == ra && t.dec == dec && !t.name.empty();
    return add_point(cal, axes, frame, night, centred_point(cal, axes, frame, named ? t.name : "goto target", ra, dec),
                     ra, dec);
}

// The terms held before are dropped first, so that a scope with no kept terms, or with damaged
// ones, does not go on with those of another scope.
void take_kept_mount_terms(const Calibration& cal) {
    model_forget_mount_terms();
    MountTermsRecord t;
    std::string problem;
    switch (load_mount_terms(cal.scope_name, t, problem)) {
        case MountTermsRead::ok: model_keep_mount_terms(t); return;
        case MountTermsRead::none: return;
        case MountTermsRead::damaged: break;
    }
    clear_screen();
    move_cursor(10, 1);
    print_words("The mount's terms kept for this scope cannot be used: " + problem +
                ". They are ignored: the alignments start from two stars alone.");
    cprint("Hit return...");
    wait_return();
}

// Prints below whatever is already on the screen, without clearing it, so the text before it stays
// readable during the wait.
void tell_mount_terms_not_kept(const std::string& problem) {
    if (problem.empty()) return;
    cprint("\n");
    print_words("The mount's terms were not kept: " + problem);
    cprint("Hit return...");
    wait_return();
}

// Only builds the text and leaves printing and line breaks to the caller. The sign is always
// written, so a cone of 0.05 reads +0.050 deg.
std::string kept_terms_line(const MountTermsRecord& t) {
    return format_text("mount terms from %s: cone %+.3f deg, out of square %+.3f deg", t.date.c_str(), t.cone_deg,
                       t.nonperp_deg);
}
