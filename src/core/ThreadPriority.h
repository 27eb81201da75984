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

// Has the shared worker pool's threads put themselves below the window as they start; call
// before the pool's first use (it starts no thread itself).
void PutWorkersBelowTheWindow();

// PutWorkersBelowTheWindow, then starts the shared pool ahead of its first use. Afterwards it
// changes nothing.
void StartWorkersBelowTheWindow();
