#include "sky/mount_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "sky/angles.h"
#include "sky/transform.h"

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double D2R = PI / 180, R2D = 180 / PI;

std::mutex g_mutex;
InstalledModel g_model;

// The fit's unknowns, all in degrees (the scales as the turn they make over
// the range of the axis, 180 degrees of azimuth and 90 of altitude, so that
// every column of the problem is an angle on the sky).
enum Param { P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO, P_CONE, P_NONPERP, P_AZ_SCALE, P_ALT_SCALE, P_COUNT };
constexpr double AZ_SCALE_SPAN = 180, ALT_SCALE_SPAN = 90;

using Params = std::array<double, P_COUNT>;

MountTerms terms_of(const Params& x) {
    MountTerms t;
    t.az_zero = x[P_AZ_ZERO];
    t.alt_zero = x[P_ALT_ZERO];
    t.cone = x[P_CONE];
    t.nonperp = x[P_NONPERP];
    t.az_scale = x[P_AZ_SCALE] / AZ_SCALE_SPAN;
    t.alt_scale = x[P_ALT_SCALE] / ALT_SCALE_SPAN;
    return t;
}

// The misfit of one point in degrees: altitude, and azimuth on the sky.
void misfit(const ModelPoint& p, double lst_offset_hours, double latitude_deg, const MountTerms& t,
            const Refraction& refraction, double& d_alt, double& d_az) {
    const Horizontal h = radec_to_altaz(p.ra_hours, p.dec_deg, p.lst_hours + lst_offset_hours, latitude_deg);
    const double star_alt = observed_altitude(refraction, h.alt_deg);
    double alt, az;
    tube_direction(t, p.counted_alt, p.counted_az, alt, az);
    d_alt = alt - star_alt;
    d_az = std::remainder(az - h.az_deg, 360.0) * std::cos(star_alt * D2R);
}

// What the fit knows of the optional terms before the points: each is
// near its held value (the mount's kept one, or 0) within a width, weighed
// against a centring error. A term the points fix well goes where they put
// it; one they fix little stays near where it was held, in proportion,
// rather than being dropped whole (which leaves its error unmodelled) or
// taken whole (which carries the centring error into it many times over).
struct Prior {
    Params centre{};
    Params weight{};  // 0: no prior on that unknown
};

std::vector<double> residuals(const std::vector<ModelPoint>& pts, const Params& x, const Refraction& r,
                              const Prior& prior) {
    std::vector<double> out;
    out.reserve(2 * pts.size() + P_COUNT);
    const MountTerms t = terms_of(x);
    for (const ModelPoint& p : pts) {
        double a, z;
        misfit(p, x[P_LST] / 15, x[P_LAT], t, r, a, z);
        out.push_back(a);
        out.push_back(z);
    }
    for (int k = 0; k < P_COUNT; ++k)
        if (prior.weight[k] > 0) out.push_back(prior.weight[k] * (x[k] - prior.centre[k]));
    return out;
}

double cost(const std::vector<double>& r) {
    double s = 0;
    for (double v : r) s += v * v;
    return s;
}

// Solves a * x = b (n unknowns, a row-major) by elimination with partial
// pivoting; false when a pivot vanishes.
bool solve(std::vector<double> a, std::vector<double> b, size_t n, std::vector<double>& x) {
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[piv * n + c])) piv = r;
        if (!(std::fabs(a[piv * n + c]) > 1e-300)) return false;
        if (piv != c) {
            for (size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[piv * n + k]);
            std::swap(b[c], b[piv]);
        }
        for (size_t r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            for (size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    x.assign(n, 0);
    for (size_t c = n; c-- > 0;) {
        double s = b[c];
        for (size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * x[k];
        x[c] = s / a[c * n + c];
    }
    return true;
}

struct Normal {
    std::vector<double> jtj, jtr;
};

// The normal equations over the unknowns in use, by central differences.
Normal normal_equations(const std::vector<ModelPoint>& pts, const Params& x, const std::vector<int>& use,
                        const Refraction& r, const Prior& prior, const std::vector<double>& res) {
    constexpr double H = 1e-5;
    const size_t n = use.size(), m = res.size();
    std::vector<std::vector<double>> cols(n);
    for (size_t k = 0; k < n; ++k) {
        Params hi = x, lo = x;
        hi[use[k]] += H;
        lo[use[k]] -= H;
        const std::vector<double> rh = residuals(pts, hi, r, prior), rl = residuals(pts, lo, r, prior);
        cols[k].resize(m);
        for (size_t i = 0; i < m; ++i) {
            double d = rh[i] - rl[i];
            if (i % 2 == 1 && i < 2 * pts.size()) d = std::remainder(d, 360.0);
            cols[k][i] = d / (2 * H);
        }
    }
    Normal ne{std::vector<double>(n * n, 0), std::vector<double>(n, 0)};
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            double s = 0;
            for (size_t i = 0; i < m; ++i) s += cols[a][i] * cols[b][i];
            ne.jtj[a * n + b] = s;
        }
        double s = 0;
        for (size_t i = 0; i < m; ++i) s += cols[a][i] * res[i];
        ne.jtr[a] = s;
    }
    return ne;
}

// Levenberg-Marquardt over the unknowns in use.
void least_squares(const std::vector<ModelPoint>& pts, Params& x, const std::vector<int>& use, const Refraction& r,
                   const Prior& prior = {}) {
    const size_t n = use.size();
    std::vector<double> res = residuals(pts, x, r, prior);
    double c = cost(res);
    double lambda = 1e-4;
    for (int iter = 0; iter < 100; ++iter) {
        const Normal ne = normal_equations(pts, x, use, r, prior, res);
        bool better = false;
        for (int tries = 0; tries < 12 && !better; ++tries) {
            std::vector<double> a = ne.jtj, b(n), step;
            for (size_t k = 0; k < n; ++k) {
                a[k * n + k] *= 1 + lambda;
                b[k] = -ne.jtr[k];
            }
            if (!solve(a, b, n, step)) {
                lambda *= 10;
                continue;
            }
            Params trial = x;
            double biggest = 0;
            for (size_t k = 0; k < n; ++k) {
                trial[use[k]] += step[k];
                biggest = std::max(biggest, std::fabs(step[k]));
            }
            const std::vector<double> tr = residuals(pts, trial, r, prior);
            const double tc = cost(tr);
            if (tc <= c) {
                x = trial;
                res = tr;
                const bool converged = biggest < 1e-10 || c - tc < 1e-22;
                c = tc;
                lambda = std::max(lambda / 10, 1e-12);
                better = true;
                if (converged) return;
            } else {
                lambda *= 10;
            }
        }
        if (!better) return;
    }
}

// The standard error of each unknown in use for a unit error of each
// observation; infinite when the points leave it free.
std::vector<double> amplification(const std::vector<ModelPoint>& pts, const Params& x, const std::vector<int>& use,
                                  const Refraction& r, const Prior& prior = {}) {
    const size_t n = use.size();
    const Normal ne = normal_equations(pts, x, use, r, prior, residuals(pts, x, r, prior));
    std::vector<double> out(n, std::numeric_limits<double>::infinity());
    for (size_t k = 0; k < n; ++k) {
        std::vector<double> e(n, 0), col;
        e[k] = 1;
        if (!solve(ne.jtj, e, n, col)) return std::vector<double>(n, std::numeric_limits<double>::infinity());
        out[k] = col[k] > 0 ? std::sqrt(col[k]) : std::numeric_limits<double>::infinity();
    }
    return out;
}

// The prior's width for each optional unknown, in the fit's own units.
double prior_width(int param) {
    switch (param) {
        case P_CONE: return MODEL_PRIOR_CONE_DEG;
        case P_NONPERP: return MODEL_PRIOR_NONPERP_DEG;
        case P_AZ_SCALE: return MODEL_PRIOR_SCALE * AZ_SCALE_SPAN;
        case P_ALT_SCALE: return MODEL_PRIOR_SCALE * ALT_SCALE_SPAN;
        default: return 0;
    }
}

// Fits the unknowns in use from x, the optional terms starting at their
// held values, each weighed against the prior. Gives which terms the
// points fix less than the prior alone does (they stand near their
// start); amp: each unknown's amplification in the fit as made (infinite
// where nothing fixes it).
std::vector<bool> fit_terms(const std::vector<ModelPoint>& pts, Params& x, const std::vector<int>& use,
                            const Refraction& r, std::vector<double>& amp) {
    Prior prior;
    for (int k : use) {
        if (prior_width(k) <= 0) continue;
        prior.centre[k] = x[k];
        prior.weight[k] = MODEL_CENTRING_ARCMIN / 60 / prior_width(k);
    }
    least_squares(pts, x, use, r, prior);
    amp = amplification(pts, x, use, r, prior);
    const std::vector<double> data_amp = amplification(pts, x, use, r);
    std::vector<bool> weak(use.size(), false);
    for (size_t k = 0; k < use.size(); ++k)
        weak[k] = prior_width(use[k]) > 0 && !(data_amp[k] * MODEL_CENTRING_ARCMIN / 60 <= prior_width(use[k]));
    return weak;
}
}  // namespace

void tube_direction(const MountTerms& t, double counted_alt, double counted_az, double& alt, double& az) {
    const double A = counted_az * (1 + t.az_scale) + t.az_zero;
    const double E = (counted_alt * (1 + t.alt_scale) + t.alt_zero) * D2R;
    const double c = t.cone * D2R, n = t.nonperp * D2R;
    // In the fork's frame (x along the azimuth A, z up): the altitude axis
    // leans up by n, the tube turns about it, off square by c.
    const double tx = std::cos(c) * std::cos(E);
    const double ty = -std::cos(c) * std::sin(E) * std::sin(n) + std::sin(c) * std::cos(n);
    const double tz = std::cos(c) * std::sin(E) * std::cos(n) + std::sin(c) * std::sin(n);
    alt = std::asin(std::clamp(tz, -1.0, 1.0)) * R2D;
    az = fold(A + std::atan2(ty, tx) * R2D, 360, 0, Upper::OUT);
}

void counted_angles(const MountTerms& t, double alt, double az, double& counted_alt, double& counted_az) {
    const double c = t.cone * D2R, n = t.nonperp * D2R;
    const double s = std::clamp((std::sin(alt * D2R) - std::sin(c) * std::sin(n)) / (std::cos(c) * std::cos(n)), -1.0, 1.0);
    const double E = std::asin(s);
    const double tx = std::cos(c) * std::cos(E);
    const double ty = -std::cos(c) * std::sin(E) * std::sin(n) + std::sin(c) * std::cos(n);
    const double A = az - std::atan2(ty, tx) * R2D;
    counted_alt = (E * R2D - t.alt_zero) / (1 + t.alt_scale);
    counted_az = fold(A - t.az_zero, 360, 0, Upper::OUT) / (1 + t.az_scale);
}

void install_model(const InstalledModel& m) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_model = m;
}

InstalledModel installed_model() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_model;
}

const char* model_term_name(ModelTerm t) {
    switch (t) {
        case TERM_CONE: return "cone";
        case TERM_NONPERP: return "non-perpendicularity";
        case TERM_AZ_SCALE: return "azimuth scale";
        case TERM_ALT_SCALE: return "altitude scale";
        default: return "";
    }
}

int terms_allowed(int points) {
    if (points <= 2) return 0;
    if (points == 3) return 1;
    if (points == 4) return 2;
    return 4;
}

double model_residual_arcmin(const ModelPoint& p, double lst_offset_hours, double latitude_deg, const MountTerms& t,
                             const Refraction& refraction) {
    double a, z;
    misfit(p, lst_offset_hours, latitude_deg, t, refraction, a, z);
    return 60 * std::hypot(a, z);
}

ModelFit fit_model(const std::vector<ModelPoint>& points, const ModelStart& start, const Refraction& refraction) {
    ModelFit f;
    if (points.size() < 2) return f;
    Params x{};
    x[P_LST] = start.lst_offset_hours * 15;
    x[P_LAT] = start.latitude_deg;
    x[P_AZ_ZERO] = start.az_zero;
    x[P_ALT_ZERO] = start.alt_zero;
    const double held[TERM_COUNT] = {start.held_cone, start.held_nonperp, 0, 0};
    x[P_CONE] = held[TERM_CONE];
    x[P_NONPERP] = held[TERM_NONPERP];
    const int allowed = terms_allowed(static_cast<int>(points.size()));
    std::array<bool, TERM_COUNT> on{};
    for (int k = 0; k < allowed; ++k) on[k] = true;
    if (allowed == TERM_COUNT) {
        // Five points and more: every term, each weighed against the prior.
        std::vector<int> use{P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO, P_CONE, P_NONPERP, P_AZ_SCALE, P_ALT_SCALE};
        least_squares(points, x, {P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO}, refraction);
        std::vector<double> amp;
        const std::vector<bool> weak = fit_terms(points, x, use, refraction, amp);
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(amp[k])) return f;
        for (size_t k = 4; k < use.size(); ++k) {
            const int term = use[k] - P_CONE;
            f.amplification[term] = amp[k];
            if (weak[k]) {
                on[term] = false;
                f.undetermined[term] = true;
            }
        }
    } else {
        // Three or four points leave one or two observations spare: a term
        // they fix loosely is mostly their centring error, and is left at
        // its held value, the term furthest beyond its limit first.
        for (;;) {
            std::vector<int> use{P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO};
            for (int k = 0; k < TERM_COUNT; ++k) {
                if (on[k])
                    use.push_back(P_CONE + k);
                else
                    x[P_CONE + k] = held[k];
            }
            // The base first, then the terms with it: the terms start from
            // a model that already fits what two stars can.
            least_squares(points, x, {P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO}, refraction);
            if (use.size() > 4) least_squares(points, x, use, refraction);
            const std::vector<double> amp = amplification(points, x, use, refraction);
            for (int k = 0; k < 4; ++k)
                if (!std::isfinite(amp[k])) return f;
            size_t worst = 0;
            for (size_t k = 4; k < use.size(); ++k)
                if (worst == 0 || amp[k] > amp[worst]) worst = k;
            if (worst == 0 || amp[worst] <= MODEL_MOST_AMPLIFICATION) {
                for (size_t k = 4; k < use.size(); ++k) f.amplification[use[k] - P_CONE] = amp[k];
                break;
            }
            const int term = use[worst] - P_CONE;
            on[term] = false;
            f.undetermined[term] = true;
        }
    }
    f.ok = true;
    f.used = on;
    f.lst_offset_hours = x[P_LST] / 15;
    f.latitude_deg = x[P_LAT];
    f.terms = terms_of(x);
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double r = model_residual_arcmin(points[i], f.lst_offset_hours, f.latitude_deg, f.terms, refraction);
        f.residual_arcmin.push_back(r);
        sum += r * r;
        if (f.worst < 0 || r > f.residual_arcmin[f.worst]) f.worst = static_cast<int>(i);
    }
    f.rms_arcmin = std::sqrt(sum / static_cast<double>(points.size()));
    return f;
}

ModelFault model_fault(const ModelFit& f, double alignment_latitude_deg) {
    if (!(f.rms_arcmin <= MODEL_MOST_RMS_ARCMIN)) return ModelFault::rms;
    if (!(std::fabs(f.latitude_deg - alignment_latitude_deg) <= MODEL_MOST_FRAME_SHIFT_DEG)) return ModelFault::latitude;
    if (!(std::fabs(std::remainder(f.lst_offset_hours, 24.0)) * 15 <= MODEL_MOST_FRAME_SHIFT_DEG)) return ModelFault::lst;
    if (!(std::fabs(f.terms.cone) <= MODEL_MOST_CONE_DEG)) return ModelFault::cone;
    if (!(std::fabs(f.terms.nonperp) <= MODEL_MOST_NONPERP_DEG)) return ModelFault::nonperp;
    if (!(std::fabs(f.terms.az_scale) <= MODEL_MOST_SCALE)) return ModelFault::az_scale;
    if (!(std::fabs(f.terms.alt_scale) <= MODEL_MOST_SCALE)) return ModelFault::alt_scale;
    return ModelFault::none;
}

LeftOut leave_one_out(const std::vector<ModelPoint>& points, const ModelStart& start, const Refraction& refraction) {
    LeftOut out;
    out.predicted_arcmin.assign(points.size(), NAN);
    out.others_rms_arcmin.assign(points.size(), NAN);
    if (points.size() < 3) return out;
    for (size_t i = 0; i < points.size(); ++i) {
        std::vector<ModelPoint> others = points;
        others.erase(others.begin() + static_cast<long>(i));
        const ModelFit f = fit_model(others, start, refraction);
        if (!f.ok) continue;
        out.predicted_arcmin[i] = model_residual_arcmin(points[i], f.lst_offset_hours, f.latitude_deg, f.terms, refraction);
        out.others_rms_arcmin[i] = f.rms_arcmin;
    }
    return out;
}

int most_likely_wrong(const LeftOut& left_out) {
    const std::vector<double>& p = left_out.predicted_arcmin;
    if (p.size() < 3) return -1;
    // Any two of three fit exactly, so leaving one out tells nothing; the
    // first two made the alignment the user accepted.
    if (p.size() == 3) return 2;
    int worst = -1;
    double worst_agreement = 0, worst_predicted = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (std::isnan(p[i])) continue;
        const double agreement = std::max(left_out.others_rms_arcmin[i], MODEL_AGREEMENT_FLOOR_ARCMIN);
        if (worst < 0 || agreement < worst_agreement || (agreement == worst_agreement && p[i] > worst_predicted)) {
            worst = static_cast<int>(i);
            worst_agreement = agreement;
            worst_predicted = p[i];
        }
    }
    return worst;
}

bool likely_another_star(double predicted_arcmin, double others_rms_arcmin, size_t others) {
    const double bar = others < static_cast<size_t>(LIKELY_OTHER_STAR_FEW_OTHERS) ? LIKELY_OTHER_STAR_FROM_FEW_ARCMIN
                                                                                 : LIKELY_OTHER_STAR_ARCMIN;
    return predicted_arcmin > bar && predicted_arcmin > LIKELY_OTHER_STAR_TIMES_RMS * others_rms_arcmin;
}

ModelFit fit_mount_terms(const std::vector<ModelPoint>& points, const ModelStart& start, double az_scale,
                         double alt_scale, const Refraction& refraction) {
    ModelFit f;
    if (points.size() < 5) return f;
    Params x{};
    x[P_LST] = start.lst_offset_hours * 15;
    x[P_LAT] = start.latitude_deg;
    x[P_AZ_ZERO] = start.az_zero;
    x[P_ALT_ZERO] = start.alt_zero;
    x[P_AZ_SCALE] = az_scale * AZ_SCALE_SPAN;
    x[P_ALT_SCALE] = alt_scale * ALT_SCALE_SPAN;
    x[P_CONE] = start.held_cone;
    x[P_NONPERP] = start.held_nonperp;
    least_squares(points, x, {P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO}, refraction);
    const std::vector<int> use{P_LST, P_LAT, P_AZ_ZERO, P_ALT_ZERO, P_CONE, P_NONPERP};
    std::vector<double> amp;
    const std::vector<bool> weak = fit_terms(points, x, use, refraction, amp);
    for (double a : amp)
        if (!std::isfinite(a)) return f;
    f.ok = true;
    for (int term : {TERM_CONE, TERM_NONPERP}) {
        const size_t k = 4 + static_cast<size_t>(term);
        f.amplification[term] = amp[k];
        f.used[term] = !weak[k];
        f.undetermined[term] = weak[k];
    }
    f.lst_offset_hours = x[P_LST] / 15;
    f.latitude_deg = x[P_LAT];
    f.terms = terms_of(x);
    double sum = 0;
    for (const ModelPoint& p : points) {
        const double r = model_residual_arcmin(p, f.lst_offset_hours, f.latitude_deg, f.terms, refraction);
        f.residual_arcmin.push_back(r);
        sum += r * r;
    }
    f.rms_arcmin = std::sqrt(sum / static_cast<double>(points.size()));
    return f;
}
