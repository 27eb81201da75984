/*
 * Maps an errno value to a phrase through a single switch and keeps no state. It does not read
 * errno itself, so the caller passes the value it kept from the failed call. Codes that come to
 * the same thing for a user share a phrase.
 */
#include "core/SystemErrorText.h"

#include <cerrno>

std::string SystemErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return "设备上没有空间";
    case EDQUOT:
        return "超出了磁盘配额";
    case EFBIG:
        return "文件太大";
    case EIO:
        return "输入/输出错误";
    case EROFS:
        return "文件系统是只读的";
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOENT:
        return "文件或文件夹不存在";
    case ENOTDIR:
        return "路径中的某一部分不是文件夹";
    case EISDIR:
        return "这是一个文件夹，不是文件";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return "符号链接的层次太多";
    case EEXIST:
        return "文件已存在";
    case EBUSY:
        return "设备或资源正忙";
    case ENOEXEC:
        return "不是可执行的程序";
    case ETXTBSY:
        return "文件正被执行";
    case ENOMEM:
        return "内存不足";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case ENXIO:
    case ENODEV:
        return "设备不存在";
    case EPIPE:
        return "管道的另一端已关闭";
    // EWOULDBLOCK has this same value on Linux, so a case label of its own would not compile.
    case EAGAIN:
        return "资源暂时不可用";
    case EINVAL:
        return "参数无效";
    case EXDEV:
        return "不能跨文件系统移动";
    case ETIMEDOUT:
        return "连接超时";
    case ECONNREFUSED:
        return "连接被拒绝";
    default:
        return "系统错误 " + std::to_string(error);
    }
}
