// The grade editor's 500 ms poll of its filter: its settings read is queued,
// shown at a later poll, and dropped when the editor wrote after it was taken.
#include "grade/grade_editor.h"
#include "tests/obs_qt/grade_editor_support.h"

#include <gtest/gtest.h>

namespace {

using namespace gradetest;

using GradeEditorPoll = EditorFixture;

TEST_F(GradeEditorPoll, AnOutsideChangeShowsOnceThePollsReadLanded)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	store(filter, R"({"grade08_exposure": -1.5})");
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.exposure, 0.0f) << "the first poll only queues its read";
	EXPECT_TRUE(editor->pollRead.pending());
	landQueuedTasks(filter);
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.exposure, -1.5f);
	EXPECT_TRUE(editor->pollRead.pending()) << "the next poll's read is already on its way";
}

TEST_F(GradeEditorPoll, AReadTakenBeforeTheEditorsOwnWriteIsDropped)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	editor->pollSource(); // its read runs before the edit below and sees exposure 0
	commit(editor, [&] { editor->params.exposure = 1.0f; });
	ASSERT_EQ(number(filter, "grade08_exposure"), 1.0);
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.exposure, 1.0f) << "the older read does not undo the edit";
	EXPECT_EQ(int(editor->histories[0].entries.size()), 2);
	landQueuedTasks(filter);
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.exposure, 1.0f);
	EXPECT_EQ(int(editor->histories[0].entries.size()), 2) << "a read that agrees changes nothing";
}

TEST_F(GradeEditorPoll, PollsNeverWaitForTheGraphicsThread)
{
	obs_source_t *filter = makeFilter("调色 A");
	GradeEditor *editor = makeEditor(filter);
	store(filter, R"({"grade08_contrast": 12})");
	{
		GraphicsHold hold;
		for (int i = 0; i < 20; ++i)
			editor->pollSource();
		EXPECT_TRUE(hold.release()) << "a poll waited for the graphics thread";
	}
	EXPECT_FLOAT_EQ(editor->params.contrast, 0.0f);
	landQueuedTasks(filter);
	editor->pollSource();
	EXPECT_FLOAT_EQ(editor->params.contrast, 12.0f) << "the held read landed afterwards";
}

} // namespace
