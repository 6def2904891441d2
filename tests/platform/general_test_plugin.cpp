/*
 * Implements a general plug-in on the SDK's C callback table, with task behaviour scripted by the
 * test. Submit copies the current script into a new task, Execute plays it, and FreeResources logs
 * and deletes the task. The static callbacks find the object through pthis, so it must stay at its
 * address while registered. Events are kept under a mutex, so tests can query them while tasks
 * run.
 */
#include "tests/platform/general_test_plugin.h"

#include <algorithm>

GeneralTestPlugin::GeneralTestPlugin(mfxThreadPolicy policy, mfxU32 maxThreads)
{
    m_Plugin.pthis = this;
    m_Plugin.PluginInit = PluginInit;
    m_Plugin.PluginClose = PluginClose;
    m_Plugin.GetPluginParam = GetPluginParam;
    m_Plugin.Submit = Submit;
    m_Plugin.Execute = Execute;
    m_Plugin.FreeResources = FreeResources;
    m_Param.Type = MFX_PLUGINTYPE_VIDEO_GENERAL;
    m_Param.ThreadPolicy = policy;
    m_Param.MaxThreadNum = maxThreads;
}

GeneralTestPlugin::~GeneralTestPlugin() = default;

std::vector<GeneralTestPlugin::Event> GeneralTestPlugin::Events()
{
    std::lock_guard lock(m_Mutex);
    return m_Events;
}

int GeneralTestPlugin::Executions(int task)
{
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(std::count_if(m_Events.begin(), m_Events.end(), [&](const Event& event) {
        return event.what == "execute" && event.task == task;
    }));
}

void GeneralTestPlugin::Record(Event event)
{
    std::lock_guard lock(m_Mutex);
    m_Events.push_back(std::move(event));
}

mfxStatus GeneralTestPlugin::PluginInit(mfxHDL pthis, mfxCoreInterface* core)
{
    static_cast<GeneralTestPlugin*>(pthis)->m_Core = *core;
    return MFX_ERR_NONE;
}

mfxStatus GeneralTestPlugin::PluginClose(mfxHDL pthis)
{
    static_cast<GeneralTestPlugin*>(pthis)->m_Closed = true;
    return MFX_ERR_NONE;
}

mfxStatus GeneralTestPlugin::GetPluginParam(mfxHDL pthis, mfxPluginParam* par)
{
    *par = static_cast<GeneralTestPlugin*>(pthis)->m_Param;
    return MFX_ERR_NONE;
}

mfxStatus GeneralTestPlugin::Submit(mfxHDL pthis, const mfxHDL*, mfxU32, const mfxHDL*, mfxU32,
                                    mfxThreadTask* task)
{
    auto* self = static_cast<GeneralTestPlugin*>(pthis);
    // A refused submission creates no task and uses up no id.
    if (self->m_Next.busyAtSubmit)
        return MFX_WRN_DEVICE_BUSY;
    *task = new Task{self->m_NextId++, self->m_Next};
    return MFX_ERR_NONE;
}

mfxStatus GeneralTestPlugin::Execute(mfxHDL pthis, mfxThreadTask handle, mfxU32, mfxU32 call)
{
    auto* self = static_cast<GeneralTestPlugin*>(pthis);
    auto* task = static_cast<Task*>(handle);
    // A closed gate returns before anything is recorded or counted, so these polls do not show in
    // Executions.
    if (task->behaviour.gate && !task->behaviour.gate->load())
        return MFX_TASK_BUSY;
    self->Record({"execute", task->id, call, MFX_ERR_NONE});
    // With calls at 3, the first two executions return MFX_TASK_WORKING and the third returns the
    // scripted result.
    if (++task->calls < task->behaviour.calls)
        return MFX_TASK_WORKING;
    return task->behaviour.result;
}

mfxStatus GeneralTestPlugin::FreeResources(mfxHDL pthis, mfxThreadTask handle, mfxStatus status)
{
    auto* self = static_cast<GeneralTestPlugin*>(pthis);
    auto* task = static_cast<Task*>(handle);
    // Counted separately because the event list does not show when the plug-in was closed.
    if (self->m_Closed)
        ++self->m_FreedAfterClose;
    self->Record({"free", task->id, 0, status});
    delete task;
    return MFX_ERR_NONE;
}
