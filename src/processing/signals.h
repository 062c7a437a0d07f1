// Display conditions and the derived signals: moving averages, channel average, differentials.
#pragma once

namespace lumetra {

extern bool SeriesOn[10];  // which series of a channel block are drawn
extern bool ChOn[8];       // which channels count in the channel average

// Refreshes SeriesOn and ChOn from the controls.
void GetSettings();

// The recomputations below owe the blocks they name to the store (see OweBlocks): each is
// computed, with the settings of the moment it was owed, when something first reads it.

// Smoothed (block c+9) and differential (block c+18) blocks of every channel of the recording.
void CalcCompareData();

// False only in a batch run whose outputs show no derived value (the recording header):
// the recomputations then have nothing to do.
extern bool DerivedSignalsWanted;

// Set while a recomputation of the channel average is owed (see AverageBatch).
extern bool AverageRecomputePending;

// Channel average (block 8) over the enabled channels, its moving average (17) and
// differential (26). Calls GetSettings.
void CalcAddData();

// CalcCompareData followed by CalcAddData, in one walk over the records.
void CalcAllDerived();

// Whether the walks above use AVX2 where the processor has it, as they do unless told
// otherwise (the tests run both). Returns whether they now do.
bool UseWideSums(bool wanted);

}  // namespace lumetra
