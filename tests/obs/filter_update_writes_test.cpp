// The matting filter's update callback and the host's settings object. A video
// filter's update runs deferred, on the graphics thread at the next tick,
// while host threads read and serialize the same object (the front-end's save
// on the UI thread, obs-websocket's GetSourceFilter on its own). obs_data_t
// has no lock, and a write can move what they read: a default added to an item
// that holds only a user value reallocates the item. So the update of a grade
// edit reads the host's object and writes nothing to it.
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

using r417::DataRef;
using r417::SourceRef;

namespace {

struct UpdateCase {
	const char *name;
	const char *created; // the filter's settings at create
	const char *edit;    // merged in as a module writer or the host's UI would
};

// Each edit of a grade hands the filter a fresh grade object without defaults
// (obs_data_apply copies objects), which the deferred update reads with them.
const UpdateCase kCases[] = {
	{"background grade edited", "{}", R"({"background_grade08": {"grade08_exposure": 0.5}})"},
	{"overall grade edited", "{}", R"({"overall_grade08": {"grade08_saturation": 0.25}})"},
	{"grade with a mask edited", "{}",
	 R"({"background_grade08": {"grade08_contrast": 0.2, "grade08_mask": {"enabled": true, "shapes": []}}})"},
};

SourceRef makeFilter(const char *json)
{
	DataRef settings(obs_data_create_from_json(json));
	return SourceRef(obs_source_create_private(r417::kMattingFilterId, "update writes", settings.get()));
}

// The settings as the host holds them, defaults included, read on the graphics
// thread (where the update runs, so this read races nothing).
std::string hostView(obs_source_t *filter)
{
	std::string json;
	testenv::runGraphicsTask([&] {
		DataRef settings(obs_source_get_settings(filter));
		json = compat::dataJsonWithDefaults(settings.get());
	});
	return json;
}

// The top-level keys whose values (defaults included) differ between two views.
std::string changedKeys(const std::string &a, const std::string &b)
{
	const QJsonObject x = QJsonDocument::fromJson(QByteArray::fromStdString(a)).object();
	const QJsonObject y = QJsonDocument::fromJson(QByteArray::fromStdString(b)).object();
	QStringList keys;
	for (auto it = x.begin(); it != x.end(); ++it)
		if (!y.contains(it.key()) || y.value(it.key()) != it.value())
			keys.append(it.key());
	for (auto it = y.begin(); it != y.end(); ++it)
		if (!x.contains(it.key()))
			keys.append(it.key());
	return keys.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// The edit is merged and the view taken in one graphics task, before the tick
// that runs the update; the view after that tick must be the same.
TEST(FilterUpdateWrites, TheDeferredUpdateLeavesTheHostsSettingsAlone)
{
	for (const UpdateCase &c : kCases) {
		SCOPED_TRACE(c.name);
		SourceRef filter = makeFilter(c.created);
		ASSERT_TRUE(filter);
		testenv::waitTicks(2);
		std::string before;
		testenv::runGraphicsTask([&] {
			DataRef edit(obs_data_create_from_json(c.edit));
			obs_source_update(filter.get(), edit.get());
			DataRef settings(obs_source_get_settings(filter.get()));
			before = compat::dataJsonWithDefaults(settings.get());
		});
		testenv::waitTicks(3);
		EXPECT_EQ(changedKeys(before, hostView(filter.get())), "")
			<< "keys the update callback wrote into the host's settings";
	}
}

// What the write does to a host thread that serializes the settings meanwhile
// (obs-websocket answering GetSourceFilter). The host's own edits are kept apart
// from that thread by one lock, as the UI thread keeps its edits and its saves
// apart, and are merged on the graphics thread, where the update runs: only the
// update callback's writes can meet the serializing. The sanitizer build
// reports the read of a reallocated item or of a released object.
TEST(FilterUpdateWrites, AHostThreadSerializingTheSettingsMeetsNoWriteOfTheUpdate)
{
	SourceRef filter = makeFilter("{}");
	ASSERT_TRUE(filter);
	DataRef settings(obs_source_get_settings(filter.get()));
	std::mutex host;
	std::atomic<bool> stop{false};
	std::atomic<long> serialized{0};
	std::thread websocket([&] {
		while (!stop.load()) {
			std::lock_guard<std::mutex> guard(host);
			if (obs_data_get_json(settings.get()))
				++serialized;
		}
	});
	for (int i = 0; i < 80; ++i) {
		testenv::runGraphicsTask([&] {
			DataRef edit(obs_data_create());
			DataRef grade(obs_data_create());
			for (const char *key : {"grade08_exposure", "grade08_contrast", "grade08_saturation"})
				obs_data_set_double(grade.get(), key, 0.01 * (i + 1));
			obs_data_set_obj(edit.get(), i % 2 ? "overall_grade08" : "background_grade08", grade.get());
			std::lock_guard<std::mutex> guard(host);
			obs_source_update(filter.get(), edit.get());
		});
		testenv::waitTicks(2);
	}
	stop = true;
	websocket.join();
	EXPECT_GT(serialized.load(), 0);
}
