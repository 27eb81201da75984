#pragma once

// The heavy work (reading a file, drawing the window, releasing a model) runs on every core;
// its threads run a few nice levels below the UI thread, so that the window, and the X server
// it waits for, keep their share of the processors meanwhile. Linux keeps the nice level per
// thread and hands it on to the threads that a thread starts.

// How far below the UI thread the heavy work runs.
inline constexpr int kBackgroundNice = 5;

// Puts the calling thread kBackgroundNice levels below the process's main thread (never higher
// than it is already).
void RunBelowTheWindow();

// Has the heavy work's threads put themselves below the window as they start: the shared
// worker pool's, and every other one the work starts (see RunAsAWorker). For the programs, which
// call it before the pool's first use (it starts no thread itself); without it, as in tests and
// benchmarks, every thread runs at the level of the one that started it.
void PutWorkersBelowTheWindow();
// Whether the program asked for that.
bool WorkersBelowTheWindow();

// First thing on a thread that the heavy work starts beside the shared pool (a read's filler, a
// model's release): below the window when the program asked for it, else where it is. A thread
// started from one below the window is there already.
void RunAsAWorker();

// PutWorkersBelowTheWindow, then starts the shared pool ahead of its first use. Afterwards it
// changes nothing.
void StartWorkersBelowTheWindow();
