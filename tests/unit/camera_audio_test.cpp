// The camera's hand-over of its input's audio frame.
#include "core/camera/camera_source.h"

#include <gtest/gtest.h>

#include <vector>

// Fills every destination with -1, a value no source sample has, so a buffer the copy should have
// left alone shows any write to it.
TEST(CameraAudio, CopiesSelectedMixesAndChannelsWhereBothBuffersExist)
{
	// Buffers for every mix and channel; the source's are numbered by mix and channel.
	std::vector<std::vector<float>> from(MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS,
					     std::vector<float>(AUDIO_OUTPUT_FRAMES));
	std::vector<std::vector<float>> to(from.size(), std::vector<float>(AUDIO_OUTPUT_FRAMES, -1.0f));
	obs_source_audio_mix input{};
	obs_source_audio_mix output{};
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; ++mix) {
		for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; ++channel) {
			const size_t i = mix * MAX_AUDIO_CHANNELS + channel;
			// The whole part names the buffer and the fraction the sample, so a swapped mix,
			// channel or offset fails the comparison. Sample 0 of mix 2, channel 1 is 2 *
			// MAX_AUDIO_CHANNELS + 1.
			for (size_t s = 0; s < AUDIO_OUTPUT_FRAMES; ++s)
				from[i][s] = float(i) + float(s) / AUDIO_OUTPUT_FRAMES;
			input.output[mix].data[channel] = from[i].data();
			output.output[mix].data[channel] = to[i].data();
		}
	}
	input.output[2].data[1] = nullptr;  // no source buffer
	output.output[0].data[1] = nullptr; // no destination buffer

	// Bits 0 and 2 of the mask select mixes 0 and 2, and the count of 2 selects channels 0 and 1.
	// With the two null buffers, only channel 0 of each selected mix is copied.
	r417::camera08_copy_audio(input, &output, 0b000101, 2);

	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; ++mix) {
		for (size_t channel = 0; channel < MAX_AUDIO_CHANNELS; ++channel) {
			SCOPED_TRACE(testing::Message() << "mix " << mix << " channel " << channel);
			const size_t i = mix * MAX_AUDIO_CHANNELS + channel;
			const bool selected = (mix == 0 || mix == 2) && channel < 2;
			const bool skipped = (mix == 2 && channel == 1) || (mix == 0 && channel == 1);
			if (selected && !skipped) {
				EXPECT_EQ(to[i], from[i]);
			} else {
				EXPECT_EQ(to[i].front(), -1.0f);
				EXPECT_EQ(to[i].back(), -1.0f);
			}
		}
	}
}

TEST(CameraAudio, ChannelCountBeyondTheMixIsClamped)
{
	std::vector<float> source(AUDIO_OUTPUT_FRAMES, 0.5f);
	std::vector<float> target(AUDIO_OUTPUT_FRAMES, 0.0f);
	obs_source_audio_mix input{};
	obs_source_audio_mix output{};
	input.output[0].data[MAX_AUDIO_CHANNELS - 1] = source.data();
	output.output[0].data[MAX_AUDIO_CHANNELS - 1] = target.data();
	// Both the mask and the channel count reach past the arrays. Only the last valid channel of
	// mix 0 has buffers, so the clamp must still include it.
	r417::camera08_copy_audio(input, &output, 0xffffffffu, MAX_AUDIO_CHANNELS + 4);
	EXPECT_EQ(target, source);
	// A null destination must be tolerated; returning without a crash is the whole check.
	r417::camera08_copy_audio(input, nullptr, 1, 1);
}
