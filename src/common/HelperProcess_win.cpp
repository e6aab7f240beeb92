#include "common/Error.h"
#include "common/HelperProcess.h"
#include "common/WideText_win.h"
#include "common/WinHandle_win.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <windows.h>

namespace duvelin {
namespace {

[[noreturn]] void Fail(const std::string& program, DWORD error) {
    throw Error("Das Hilfsprogramm \"" + program + "\" konnte nicht gestartet werden (Windows-Fehler " +
                std::to_string(error) + ").");
}

// The job every helper runs in. Its handle is never closed by the program, so Windows closes it when
// the program ends, however it ends, and the job's limit then ends every helper still running.
HANDLE HelperJob() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return job;
}

} // namespace

struct HelperProcess::Impl {
    KernelHandle process;
    DWORD id = 0;
    KernelHandle input;
    KernelHandle output;
    std::mutex mutex; // Kill and Wait, which may come from two threads
    bool ended = false;
    int exitCode = 0;
};

HelperProcess::HelperProcess(const std::string& program) : impl_(std::make_unique<Impl>()) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        Fail(program, GetLastError());
    KernelHandle inputChild(readEnd), inputParent(writeEnd);
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        Fail(program, GetLastError());
    KernelHandle outputParent(readEnd), outputChild(writeEnd);
    // Only the child's ends are inherited.
    SetHandleInformation(inputParent.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputParent.Get(), HANDLE_FLAG_INHERIT, 0);
    const KernelHandle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, 0, nullptr));
    const HANDLE errorOutput = nul ? nul.Get() : nullptr;

    // Exactly these handles reach the helper, not every inheritable handle the program holds.
    HANDLE inherited[] = {inputChild.Get(), outputChild.Get(), errorOutput};
    const DWORD inheritedCount = errorOutput ? 3 : 2;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string attributeBytes(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   inheritedCount * sizeof(HANDLE), nullptr, nullptr))
        Fail(program, GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputChild.Get();
    startup.StartupInfo.hStdOutput = outputChild.Get();
    startup.StartupInfo.hStdError = errorOutput;
    startup.lpAttributeList = attributes;
    const std::wstring path = Widen(program);
    std::wstring commandLine = L"\"" + path + L"\"";
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that not even its first instruction runs outside it.
    const BOOL created = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!created)
        Fail(program, error);
    impl_->process = KernelHandle(started.hProcess);
    impl_->id = started.dwProcessId;
    const KernelHandle thread(started.hThread);
    if (!HelperJob() || !AssignProcessToJobObject(HelperJob(), impl_->process.Get())) {
        const DWORD jobError = GetLastError();
        TerminateProcess(impl_->process.Get(), 1);
        WaitForSingleObject(impl_->process.Get(), INFINITE);
        Fail(program, jobError);
    }
    ResumeThread(thread.Get());
    impl_->input = std::move(inputParent);
    impl_->output = std::move(outputParent);
}

HelperProcess::~HelperProcess() {
    Kill();
    Wait();
}

bool HelperProcess::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(impl_->input.Get(), bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

void HelperProcess::CloseInput() {
    impl_->input.Close();
}

std::size_t HelperProcess::Read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD chunk = DWORD(std::min<std::size_t>(size, 1 << 20));
    if (!ReadFile(impl_->output.Get(), buffer, chunk, &got, nullptr))
        return 0; // ERROR_BROKEN_PIPE: the helper has ended
    return got;
}

void HelperProcess::Kill() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ended)
        TerminateProcess(impl_->process.Get(), 1);
}

int HelperProcess::Wait() {
    // The process handle stays open until the object goes, so Kill never meets a reused id.
    WaitForSingleObject(impl_->process.Get(), INFINITE);
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ended) {
        DWORD code = 0;
        GetExitCodeProcess(impl_->process.Get(), &code);
        impl_->ended = true;
        impl_->exitCode = int(code);
    }
    return impl_->exitCode;
}

long HelperProcess::Id() const {
    return long(impl_->id);
}

} // namespace duvelin
