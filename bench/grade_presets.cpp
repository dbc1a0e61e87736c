// What reading a preset file costs the UI thread: parsing and the strict check
// of a module preset (the largest modules) and of a full preset with 0, 16 and
// 256 backgrounds, with the file size as a counter.
#include "grade/grade_full_preset.h"
#include "grade/grade_module_preset.h"
#include "grade/grade_objects.h"
#include "tests/support/grade08_sample_grades.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <memory>

namespace {

// Merges the parameters of modules 0 to 3 of the heavy grade into one object, gives every object
// of the preset that same set, and returns the preset as indented JSON text.
QByteArray fullPresetText(int backgrounds)
{
	const auto heavy = grade08_samples::heavyGrade();
	QJsonObject all = writeModulePreset(0, *heavy).value("parameters").toObject();
	for (int module = 1; module < 4; ++module) {
		const QJsonObject part = writeModulePreset(module, *heavy).value("parameters").toObject();
		// QJsonObject::insert replaces the value of a key already present, so if two modules
		// shared a key, the later module would win.
		for (auto it = part.begin(); it != part.end(); ++it)
			all.insert(it.key(), it.value());
	}
	FullPreset08 preset;
	preset.sceneId = QStringLiteral("scene");
	preset.cameraId = QStringLiteral("camera");
	for (int i = 0; i < backgrounds + 2; ++i) {
		// The first object gets role 0, the last role 2 and those between role 1: with 16
		// backgrounds, i = 0, i = 17 and i = 1 to 16. With none, only roles 0 and 2 remain.
		const int role = i == 0 ? 0 : (i == backgrounds + 1 ? 2 : 1);
		FullPresetObject08 o;
		o.role = fullPresetRoleText(role);
		o.key = QStringLiteral("object%1").arg(i);
		o.name = o.key;
		o.params = normalizedObjectParams(all, role == 0);
		preset.objects.push_back(o);
	}
	return QJsonDocument(writeFullPreset(preset)).toJson(QJsonDocument::Indented);
}

void BM_ReadModulePreset(benchmark::State &state)
{
	const int module = int(state.range(0));
	const auto heavy = grade08_samples::heavyGrade();
	const QByteArray text = QJsonDocument(writeModulePreset(module, *heavy)).toJson(QJsonDocument::Indented);
	// Allocated once and reused by every iteration, so its allocation stays out of the timing.
	auto out = std::make_unique<grade08_params>();
	for (auto _ : state) {
		const QJsonObject root = QJsonDocument::fromJson(text).object();
		benchmark::DoNotOptimize(readModulePreset(root, module, *heavy, out.get(), nullptr));
	}
	state.counters["file_bytes"] = double(text.size());
}

void BM_ReadFullPreset(benchmark::State &state)
{
	const QByteArray text = fullPresetText(int(state.range(0)));
	for (auto _ : state) {
		// Constructed anew for each read, so no objects carry over from the previous iteration;
		// its construction and destruction are timed too.
		FullPreset08 out;
		QString message;
		const QJsonObject root = QJsonDocument::fromJson(text).object();
		benchmark::DoNotOptimize(readFullPreset(root, out, message));
	}
	state.counters["file_bytes"] = double(text.size());
}

} // namespace

BENCHMARK(BM_ReadModulePreset)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
// The argument counts backgrounds only, so these presets hold 2, 18 and 258 objects.
BENCHMARK(BM_ReadFullPreset)->Arg(0)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
