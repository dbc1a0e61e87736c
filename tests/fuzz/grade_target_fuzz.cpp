// The grade editor's target snapshot on any stored filter settings: the
// snapshot of a snapshot is the snapshot itself (else every re-synchronisation
// would see a change and drop the undo history), for each of the three targets.
#include "grade/grade_targets.h"
#include "tests/fuzz/fuzz_support.h"

using r417::DataRef;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;
	for (int t = kGradeForeground; t <= kGradeOverall; ++t) {
		const QByteArray once = targetSnapshotJson(settings.get(), t);
		DataRef parsed(obs_data_create_from_json(once.constData()));
		FUZZ_CHECK(parsed, "the host refuses the snapshot of target %d", t);
		DataRef holder;
		if (const char *key = gradeTargetKey(t)) {
			holder.reset(obs_data_create());
			obs_data_set_obj(holder.get(), key, parsed.get());
		} else {
			holder.reset(obs_data_create_from_json(once.constData()));
		}
		const QByteArray twice = targetSnapshotJson(holder.get(), t);
		FUZZ_CHECK(once == twice, "target %d: snapshot is not a fixed point:\n%s\n%s", t, once.constData(),
			   twice.constData());
	}
	return 0;
}
