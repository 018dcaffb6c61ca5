// The process's one thread budget, set once at start-up: the read-ahead
// thread and one encoder thread per output file keep three cores busy (the
// encoders' slice threads work in bursts inside that share), and OpenCV's
// worker pool (warp, tracker) gets the cores that are left, at least one.
// Where none is left its workers would only take turns with the encoders.
#pragma once

void apply_thread_budget();
