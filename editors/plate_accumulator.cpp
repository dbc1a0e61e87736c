/*
 * Collects frames of a still scene into per-channel sums and writes them out as one averaged
 * plate. add() takes the size and reference from the first frame, then tests each frame's size and
 * motion before its bytes reach the sums, so a refused frame leaves sums and count as they were.
 * write() only reads the sums, and clear() must come before another capture, because a full
 * accumulator keeps answering Full.
 */
#include "editors/plate_accumulator.h"

#include "editors/plate_image.h"

#include <QFile>

#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <unistd.h>
#endif
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define R417_PLATE_SSE2 1
#endif

std::function<uint64_t()> PlateAccumulator::availableMemory = PlateAccumulator::systemAvailableMemory;

uint64_t PlateAccumulator::systemAvailableMemory()
{
#if defined(__linux__)
	// The kernel's estimate of what can be allocated without swapping; an
	// allocation beyond it is not refused (overcommit) but ends the process.
	QFile meminfo(QStringLiteral("/proc/meminfo"));
	if (meminfo.open(QIODevice::ReadOnly)) {
		while (!meminfo.atEnd()) {
			const QByteArray line = meminfo.readLine();
			if (line.startsWith("MemAvailable:")) {
				bool ok = false;
				const qulonglong kb = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
				if (ok)
					return uint64_t(kb) * 1024;
			}
		}
	}
	const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
	// sysconf reports failure as -1, which would become a huge number in the unsigned product.
	if (pages > 0 && pageSize > 0)
		return uint64_t(pages) * uint64_t(pageSize);
#endif
	// With no figure to go by, the largest value makes the check in add() pass, leaving bad_alloc
	// as the remaining guard for the sums.
	return std::numeric_limits<uint64_t>::max();
}

uint64_t PlateAccumulator::bytesNeeded(QSize size)
{
	// Negative sides are clamped before the cast, which would otherwise turn them into huge
	// counts. Each pixel takes 8 bytes of sums and 4 of reference: 1920 x 1080 needs 24,883,200
	// bytes.
	const uint64_t pixels = uint64_t(std::max(size.width(), 0)) * uint64_t(std::max(size.height(), 0));
	return pixels * (4 * sizeof(uint16_t) + 4);
}

void PlateAccumulator::clear()
{
	// Swapping with an empty vector releases the storage; vector::clear() would keep the capacity.
	std::vector<uint16_t>().swap(sums_);
	reference_ = QImage();
	size_ = QSize();
	count_ = 0;
}

double PlateAccumulator::motionMean(const QImage &reference, const QImage &frame)
{
	const int w = reference.width(), h = reference.height();
	// Differing sizes also give 0, which reads as no motion, so add() compares the sizes before
	// calling this.
	if (w <= 0 || h <= 0 || frame.size() != reference.size())
		return 0.0;
	const uint64_t n = uint64_t(w) * uint64_t(h);
	// Rounds up so that pixel 0 always counts and the last index stays inside the image: 100
	// pixels give 99 / 37 + 1 = 3 samples, at 0, 37 and 74.
	const uint64_t samples = (n - 1) / kMotionStride + 1;
	uint64_t total = 0;
	for (uint64_t k = 0; k < samples; ++k) {
		const uint64_t at = k * kMotionStride;
		const int x = int(at % uint64_t(w)), y = int(at / uint64_t(w));
		const uchar *a = reference.constScanLine(y) + x * 4;
		const uchar *b = frame.constScanLine(y) + x * 4;
		for (int c = 0; c < 3; ++c)
			total += uint64_t(std::abs(int(a[c]) - int(b[c])));
	}
	return double(total) / (3.0 * double(samples));
}

PlateAccumulator::Step PlateAccumulator::add(const QImage &input)
{
	const QImage frame = input.format() == QImage::Format_RGBX8888 || input.format() == QImage::Format_RGBA8888
				     ? input
				     : input.convertToFormat(QImage::Format_RGBX8888);
	if (count_ >= kFrames)
		return Step::Full;
	if (count_ == 0) {
		const QSize size = frame.size();
		if (size.isEmpty())
			return Step::NoReference;
		// An empty availableMemory function skips this check.
		if (availableMemory && bytesNeeded(size) > availableMemory())
			return Step::OutOfMemory;
		try {
			sums_.assign(size_t(size.width()) * size_t(size.height()) * 4, 0);
		} catch (const std::bad_alloc &) {
			clear();
			return Step::OutOfMemory;
		}
		// Frames are never written to: sharing the first one is a copy.
		reference_ = frame;
		if (reference_.isNull()) {
			clear();
			return Step::NoReference;
		}
		size_ = size;
	}
	if (frame.size() != size_)
		return Step::SizeChanged;
	// The first frame is compared with itself and scores 0. A mean of exactly 6.0 still passes.
	if (motionMean(reference_, frame) > kMotionLimit)
		return Step::Motion;
	// Four lanes per pixel (the fourth byte is summed and ignored) so the
	// widening add runs over whole rows.
	const size_t lanes = size_t(size_.width()) * 4;
	for (int y = 0; y < size_.height(); ++y) {
		const uchar *line = frame.constScanLine(y);
		uint16_t *sum = sums_.data() + size_t(y) * lanes;
		size_t i = 0;
#if defined(R417_PLATE_SSE2)
		const __m128i zero = _mm_setzero_si128();
		// Sixteen bytes widen into two groups of eight 16-bit lanes. Rows need not fill whole
		// blocks: a width of 6 has 24 lanes, 16 added here and 8 by the loop below. Loads and
		// stores are the unaligned kind because row starts need not fall on 16 bytes.
		for (; i + 16 <= lanes; i += 16) {
			const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
			auto *at = reinterpret_cast<__m128i *>(sum + i);
			_mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(bytes, zero)));
			_mm_storeu_si128(at + 1,
					 _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(bytes, zero)));
		}
#endif
		for (; i < lanes; ++i)
			sum[i] = uint16_t(sum[i] + line[i]);
	}
	++count_;
	return Step::Added;
}

bool PlateAccumulator::write(const QString &path, QString *error) const
{
	if (count_ <= 0 || size_.isEmpty()) {
		if (error)
			*error = QStringLiteral("no frames taken");
		return false;
	}
	const int w = size_.width();
	const uint16_t *sums = sums_.data();
	return plateimage::writeBmp(
		path, uint32_t(w), uint32_t(size_.height()),
		[sums, w](uint32_t y, uint8_t *out) {
			const uint16_t *sum = sums + size_t(y) * size_t(w) * 4;
			for (int x = 0; x < w; ++x) {
				// Shifting by 3 divides by the eight frames and drops the remainder: 2040 gives
				// 255, 1999 gives 249. The sums are in R, G, B order and the file wants B, G, R,
				// hence the reversed indices.
				out[0] = uint8_t(sum[2] >> 3);
				out[1] = uint8_t(sum[1] >> 3);
				out[2] = uint8_t(sum[0] >> 3);
				out[3] = 255;
				sum += 4;
				out += 4;
			}
		},
		error);
}
