// The eight-frame average of a clean-plate capture: the first frame is the
// reference of the motion and exposure check, every frame's bytes are summed
// per pixel and channel (16 bits each: 8 × 255 fits, 8 bytes per pixel), and
// the mean of the eight is written as the plate file.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class PlateAccumulator {
public:
	static constexpr int kFrames = 8;
	static constexpr int kMotionStride = 37;
	static constexpr double kMotionLimit = 6.0;

	enum class Step { Added, OutOfMemory, NoReference, SizeChanged, Motion, Full };

	// Takes one frame (RGBX, 4 bytes per pixel); Full after eight. The first one sets the size
	// and the reference; the memory for both is checked against what the
	// system has available before it is taken.
	Step add(const QImage &frame);
	int count() const { return count_; }
	QSize size() const { return size_; }
	// Drops everything and gives the memory back.
	void clear();

	// Mean absolute R, G, B difference over every 37th pixel of two frames of
	// one size.
	static double motionMean(const QImage &reference, const QImage &frame);
	// The bytes a capture of this size needs (sums and reference).
	static uint64_t bytesNeeded(QSize size);

	// Writes the mean of the frames taken as a plate BMP (see plateimage);
	// false with the reason in error when given.
	bool write(const QString &path, QString *error = nullptr) const;

	// Bytes of memory the system can hand out now; replaced in tests.
	static std::function<uint64_t()> availableMemory;
	static uint64_t systemAvailableMemory();

private:
	std::vector<uint16_t> sums_;
	QImage reference_;
	QSize size_;
	int count_ = 0;
};
