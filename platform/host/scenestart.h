// The earliest show time at which a scene can begin, read from the song
// alone, so that a time limit the chosen scene starts after can be refused
// before anything runs.
#pragma once

// Seconds of show time before which scene (2..8) cannot begin: every scene
// after the first ends on a point in the music, and the music's timing is
// the song's own. False when the song cannot be read or lacks the pattern
// a scene waits for (the show itself then says what is wrong).
bool sceneEarliestStart(int scene, double* seconds);
