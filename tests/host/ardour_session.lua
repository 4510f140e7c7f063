-- Headless Ardour session: puts the plug-in on a track, rolls the transport and reports
-- whether the plug-in ran. Prints one "RESULT ..." line; the shell wrapper judges it.
local function result (ok, text)
    print ("RESULT " .. (ok and "PASS " or "FAIL ") .. text)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("OSTREL_SESSION_DIR"), "ostrel-host", 48000)
if session == nil then
    result (false, "could not create a session")
    return
end
Session = session

local tracks = Session:new_audio_track (1, 2, nil, 1, "Ostrel", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local route = tracks:front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Ostrel", ARDOUR.PluginType.VST3, "")
if plugin:isnil () then
    result (false, "plug-in not found by Ardour")
    close_session ()
    return
end
if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then
    result (false, "plug-in could not be instantiated on the track")
    close_session ()
    return
end

local insert = plugin:to_insert ()
local name, maker = insert:plugin (0):name (), insert:plugin (0):maker ()

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
local rolled = Session:transport_sample ()
local ok, stats = insert:get_stats (0, 0, 0, 0)
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)

local detail = string.format ("name=%s maker=%s rolled=%d processed=%s avg_us=%s", name, maker, rolled,
                              tostring (ok), tostring (ok and stats[3] or "-"))
result (name == "Ostrel" and maker == "TREMWICK" and rolled > 0 and ok, detail)
close_session ()
