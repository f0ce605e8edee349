// The pictures a course's loading makes of the images it read: horizon pieces wider than the strip's pieces cut in
// two, and objects' reduced pictures for drawing them small through a 3D card.
#pragma once

struct CourseSceneData;

// A horizon piece without a second part that is wider than the strip's narrowest piece is cut at that width
// (`SplitShapeImage`): the piece as wide as the others, the rest its second part; the horizon's texture square
// follows the pieces' new sizes. Each object type without an alternative picture (the pin and the waving flag
// keep theirs: the pin's is the insets' flag) gets its picture squeezed to the next power of two below its height,
// its width kept (`PackScaledObjectShape`), when that fits a texture square of half the side its own needs: the
// hardware draw takes it for an object no taller and no wider on the screen than it.
void PrepareCourseImages(CourseSceneData& course);
