// How a progress ring draws what it knows: a share of the circle, an arc
// travelling round it while the share is unknown, or, when motion is to be
// kept down, the whole circle dashed and still.
#pragma once

namespace tavro {

struct ProgressLook {
    enum class Kind { fraction, travelling, still };
    Kind kind = Kind::still;
    double fraction = 0; // 0 … 1, read only for `fraction`

    static ProgressLook of(double fraction) { return { Kind::fraction, fraction }; }
    static ProgressLook travelling() { return { Kind::travelling, 0 }; }
    static ProgressLook still() { return { Kind::still, 0 }; }

    bool isIndeterminate() const { return kind != Kind::fraction; }
    // Looks of another kind never compare equal; the share counts only
    // between two fractions.
    bool operator==(const ProgressLook& other) const
    {
        return kind == other.kind && (kind != Kind::fraction || fraction == other.fraction);
    }
};

} // namespace tavro
