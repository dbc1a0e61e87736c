// Settings as JSON text without writing to them: the same text as the host's
// obs_data_get_json, and no race with a host thread serializing the object.
#include "core/host/data_json.h"
#include "core/host/obs_holders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using r417::DataArrayRef;
using r417::DataRef;

namespace {

DataRef nested()
{
	DataRef data(obs_data_create());
	obs_data_set_int(data.get(), "i", 7);
	obs_data_set_double(data.get(), "d", 0.25);
	obs_data_set_bool(data.get(), "b", true);
	obs_data_set_string(data.get(), "s", "摄像头 \"q\"");
	obs_data_set_default_int(data.get(), "only_default", 3);
	DataRef child(obs_data_create());
	obs_data_set_double(child.get(), "aperture", 2.8);
	obs_data_set_default_bool(child.get(), "enabled", true);
	obs_data_set_obj(data.get(), "lens", child.get());
	DataArrayRef list(obs_data_array_create());
	DataRef element(obs_data_create());
	obs_data_set_int(element.get(), "n", 1);
	obs_data_array_push_back(list.get(), element.get());
	obs_data_set_array(data.get(), "list", list.get());
	return data;
}

} // namespace

TEST(DataJson, SameTextAsTheHostAndCopiesShareNothing)
{
	DataRef data = nested();
	const std::string expected = obs_data_get_json(data.get());
	EXPECT_EQ(r417::dataJson(data.get()), expected);
	EXPECT_EQ(r417::dataJson(nullptr), "");

	DataRef copy(r417::dataCopy(data.get()));
	EXPECT_EQ(obs_data_get_json(copy.get()), expected);
	DataRef lens(obs_data_get_obj(copy.get(), "lens"));
	obs_data_set_double(lens.get(), "aperture", 4.0);
	DataRef original(obs_data_get_obj(data.get(), "lens"));
	EXPECT_DOUBLE_EQ(obs_data_get_double(original.get(), "aperture"), 2.8) << "the copy's child is its own";
	DataRef empty(r417::dataCopy(nullptr));
	EXPECT_EQ(std::string(obs_data_get_json(empty.get())), "{}");
}

// A host thread (the UI, obs-websocket) serializes the object with
// obs_data_get_json while the module reads it: the module's reads leave the
// object's cached text alone, so nothing is freed twice or lost (the sanitizer
// build reports either).
TEST(DataJson, ReadingRacesNoHostThreadSerializingTheObject)
{
	DataRef data = nested();
	DataRef lens(obs_data_get_obj(data.get(), "lens"));
	const std::string expected = r417::dataJson(data.get());
	std::atomic<bool> stop{false};
	std::thread host([&] {
		while (!stop.load())
			obs_data_get_json(lens.get());
	});
	int same = 0;
	for (int i = 0; i < 20000; ++i) {
		same += r417::dataJson(data.get()) == expected;
		r417::dataJson(lens.get());
	}
	stop = true;
	host.join();
	EXPECT_EQ(same, 20000);
}
