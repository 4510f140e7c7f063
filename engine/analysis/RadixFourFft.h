#pragma once

#include <vector>

// Forward complex FFT of 4^m points whose results are bit for bit those of the framework's
// fallback engine (juce::dsp::FFT::perform, forward): the same radix-4 decimation in time, the same
// twiddle table (computed in double, rounded to float) and the same float operations in every
// butterfly. Only the bookkeeping differs: real and imaginary parts in separate arrays and several
// butterflies at a time, with no lock, so one instance serves any number of threads.
class RadixFourFft
{
public:
    // order: log2 of the size, even, 4 or more. allowWideVectors false keeps to 128-bit vectors
    // (for tests: every width gives the same bits).
    explicit RadixFourFft (int order, bool allowWideVectors = true);

    int getSize() const noexcept { return size; }

    // Transforms (inRe + i inIm) into (outRe + i outIm); arrays of getSize() floats each, the outputs
    // distinct from the inputs.
    void forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept;

private:
    struct Stage
    {
        int span = 0;                              // butterfly span L: elements i, i + L, i + 2L, i + 3L
        std::vector<float> w1Re, w1Im, w2Re, w2Im, w3Re, w3Im; // twiddles of butterfly i (i < L)
    };

    int size = 0;
    bool wide = false;
    std::vector<int> groupOfRun; // the first stage's output offset for each run of four inputs
    float unitRe = 1.0f, unitIm = 0.0f; // twiddle 0, used by every butterfly of the first stage
    std::vector<Stage> stages;   // the stages after the first
};
