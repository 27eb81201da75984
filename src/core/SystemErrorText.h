#pragma once

#include <string>

// The reason behind an errno value, as a short Simplified Chinese phrase without a full stop
// ("设备上没有空间"), for messages that name a file and say why it failed. Values without a
// phrase of their own read "系统错误 N".
std::string SystemErrorText(int error);
