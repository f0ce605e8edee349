// What the start of a round needs to know of the golfers' animation data, shared by the game and the data folders.
#pragma once

// A golfer model's animation files: 24 rows of two names (an empty name is skipped). The first name of a row
// lives in the golfer folder "DATA\GOLFER", the second in its "SINGLE" folder.
struct GolferModelFiles {
  char names[24][2][74];
};
struct GolferInPlay {
  const char* name;      // shown in the prompts
  const char* dataName;  // its first two characters name the golfer's files
  const GolferModelFiles* model;
};
