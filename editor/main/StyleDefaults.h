#pragma once

// The control values a style suggests: what the "Auto" buttons set and their tooltips show.
struct StyleDefaults
{
    double shape = 35.0;  // Slice Shape, percent
    double spread = 12.0; // Spread, milliseconds
    double fills = 40.0;  // Fills, percent
    double swing = 0.0;   // Swing, percent
};
