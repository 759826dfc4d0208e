#pragma once

namespace velvane {

// A yes/no flag with two thresholds, so that a value wavering around one threshold does not flip
// it. A rising band (thresholdOn above thresholdOff) marks a high value, a falling band (thresholdOn
// below thresholdOff) a low one; the owner applies the matching update. Both thresholds count as
// reached when met exactly. A value that is not a number meets neither and leaves the flag as it is.
struct Deadband {
    bool isActive = false;
    double thresholdOn = 0;
    double thresholdOff = 0;

    void updateRising(double value) {
        if (thresholdOn <= value) {
            isActive = true;
        } else if (value <= thresholdOff) {
            isActive = false;
        }
    }

    void updateFalling(double value) {
        if (value <= thresholdOn) {
            isActive = true;
        } else if (thresholdOff <= value) {
            isActive = false;
        }
    }
};

}  // namespace velvane
