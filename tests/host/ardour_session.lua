-- Headless Ardour session, in one of two roles. Prints one "RESULT ..." line; the shell wrapper judges it.
-- Without OSTREL_EXPORT_DIR: puts the plug-in on a track, rolls the transport, reports whether the
-- plug-in ran and saves the session. With it: reopens that session with the block size
-- OSTREL_BLOCK_SIZE and exports its first OSTREL_EXPORT_SECONDS as 24-bit WAV into that folder.
local function result (ok, text)
    print ("RESULT " .. (ok and "PASS " or "FAIL ") .. text)
    io.stdout:flush ()
end

local sessionDir = os.getenv ("OSTREL_SESSION_DIR")
local exportDir = os.getenv ("OSTREL_EXPORT_DIR")

-- 24-bit WAV without dither or broadcast data, so that two exports of the same audio are the same samples.
local presetId = "5f0c3c8e-2d55-4b1e-9a53-0a57e1c0d7a1"
local formatId = "9d3e6a51-6c1f-4f0e-8f8a-3c2b7e5d4a10"
local function writeFile (path, text)
    local f = io.open (path, "w")
    if f == nil then
        return false
    end
    f:write (text)
    f:close ()
    return true
end
local function writeExportPreset ()
    local folder = os.getenv ("HOME") .. "/.config/ardour7/export"
    os.execute ("mkdir -p '" .. folder .. "'")
    return writeFile (folder .. "/ostrel-test.format", [[<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Ostrel test" id="]] .. formatId .. [[" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_24"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </Start>
      <End>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
]]) and writeFile (folder .. "/ostrel-test.preset", [[<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. presetId .. [[" name="Ostrel test">
  <ExportFormat id="]] .. formatId .. [["/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
]])
end

local function exportTake ()
    local blockSize = tonumber (os.getenv ("OSTREL_BLOCK_SIZE"))
    local seconds = tonumber (os.getenv ("OSTREL_EXPORT_SECONDS"))
    if not writeExportPreset () then
        result (false, "could not write the export preset")
        return
    end
    AudioEngine:set_backend ("None (Dummy)", "", "")
    AudioEngine:set_buffer_size (blockSize)
    Session = load_session (sessionDir, "ostrel-host")
    if Session == nil then
        result (false, "could not reopen the session")
        return
    end
    if Session:get_block_size () ~= blockSize then
        result (false, string.format ("block size %d instead of %d", Session:get_block_size (), blockSize))
        close_session ()
        return
    end
    local export = Session:simple_export ()
    local rate = Session:nominal_sample_rate ()
    local ok = export:set_preset (presetId)
    if ok then
        export:set_folder (exportDir)
        export:set_range (0, math.floor (seconds * rate))
        ok = export:check_outputs () and export:run_export ()
    end
    result (ok, string.format ("exported %g s at %d samples a block", seconds, blockSize))
    close_session ()
end

local function runPlugin ()
    AudioEngine:set_backend ("None (Dummy)", "", "")
    local session = create_session (sessionDir, "ostrel-host", 48000)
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
    local saved = Session:save_state ("", false, false, false, false, false) == 0

    local detail = string.format ("name=%s maker=%s rolled=%d processed=%s avg_us=%s saved=%s", name, maker, rolled,
                                  tostring (ok), tostring (ok and stats[3] or "-"), tostring (saved))
    result (name == "Ostrel" and maker == "TREMWICK" and rolled > 0 and ok and saved, detail)
    close_session ()
end

if exportDir ~= nil and exportDir ~= "" then
    exportTake ()
else
    runPlugin ()
end
