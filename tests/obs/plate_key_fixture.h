// Small fixtures of the plate-mode matte tests: synthetic sensor noise and a
// frame keyed against its plate by the real matting filter.
#pragma once

#include "tests/support/obs_harness.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace platekey {

// Deterministic sensor-like noise of about ±3 levels.
int noise(uint32_t x, uint32_t y, uint32_t seed);

// Renders `frame` keyed against `plate` in plate mode (core stability on, as
// the demo runs it) and returns the filter's output; both images are saved in
// `dir` under names made of `tag`. A plate that never gets ready fails the
// calling test.
testenv::Image keyAgainstPlate(const QImage &plate, const QImage &frame, const QString &dir, const std::string &tag);

// Renders `frames` in turn through one filter keyed against `plate`, as a
// live source delivers them (the first one until the plate is ready), and
// returns the output of each.
std::vector<testenv::Image> keySequence(const QImage &plate, const std::vector<QImage> &frames, const QString &dir,
					const std::string &tag);

// As keySequence, with each frame rendered `renders` times within one frame of
// the host (a preview or projector showing the source too): per frame, the
// output of each render.
std::vector<std::vector<testenv::Image>> keySequenceRenders(const QImage &plate, const std::vector<QImage> &frames,
							    const QString &dir, const std::string &tag, int renders);

} // namespace platekey
