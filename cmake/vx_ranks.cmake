# The layers, bottom up: each library's rank. A library may depend on, and its
# folders include, only libraries of its own rank or below
# (scripts/check_layers.py); docs/ARCHITECTURE.md shows the same order.
set(VX_RANK_PLATFORM 0)        # the platform layer over Linux
set(VX_RANK_CORE 10)           # events, maps, records shared with the engine
set(VX_RANK_MIDI_ENGINE 15)    # vxseq32
set(VX_RANK_SONG 20)           # the song model
set(VX_RANK_SETTINGS 30)       # options, settings files, plain transport state
set(VX_RANK_AUDIO_FILES 35)    # audio files, DSP, converter
set(VX_RANK_SONG_FILES 40)     # song readers and writers
set(VX_RANK_AUDIO_DEVICES 50)  # audioengine/: devices, driver, playback and the block mix
set(VX_RANK_PLUGIN_HOST 55)
set(VX_RANK_TRANSPORT 60)
set(VX_RANK_AUDIO_COMMANDS 70) # audio edits with undo, mixdown
set(VX_RANK_COMMANDS 75)       # edits with undo, import, chords, notation
set(VX_RANK_WINDOW_LOGIC 78)   # what the windows do without Qt
set(VX_RANK_MAIN_LOGIC 80)     # the main window's logic
set(VX_RANK_WINDOWS 90)        # Qt libraries: every ui/ folder
set(VX_RANK_MAIN_WINDOW 95)

set(VX_RANK_vx_platform ${VX_RANK_PLATFORM})
set(VX_RANK_vx_platform_devices ${VX_RANK_PLATFORM})
set(VX_RANK_vx_timestretch ${VX_RANK_PLATFORM})
set(VX_RANK_vx_media ${VX_RANK_PLATFORM})
set(VX_RANK_vx_lv2 ${VX_RANK_PLATFORM})
set(VX_RANK_vx_core ${VX_RANK_CORE})
set(VX_RANK_vx_harmony ${VX_RANK_CORE})
set(VX_RANK_vxseq32 ${VX_RANK_MIDI_ENGINE})
set(VX_RANK_vx_song ${VX_RANK_SONG})
set(VX_RANK_vx_accompaniment ${VX_RANK_SONG})
# The accompaniment program's own logic (linked only by hnw2 and the tests).
set(VX_RANK_vx_accomp_generator ${VX_RANK_SONG})
# The chord detection program's own logic (chordscope_vx, the exchange code, the tests).
set(VX_RANK_vx_chordscope ${VX_RANK_COMMANDS})
# The chord sheet's video maker's own logic (vidmo, the exchange code, the tests).
set(VX_RANK_vx_vidmo ${VX_RANK_COMMANDS})
# The file-dialog helper program's own logic (vxfiledlg and the tests).
set(VX_RANK_vx_file_helper ${VX_RANK_CORE})
# The vocal-synthesis program's own logic (vocalsynth, the tests, the benchmark).
set(VX_RANK_vx_vocal_synth ${VX_RANK_CORE})
set(VX_RANK_vx_settings ${VX_RANK_SETTINGS})
set(VX_RANK_vx_audio_dsp ${VX_RANK_AUDIO_FILES})
set(VX_RANK_vx_audio_base ${VX_RANK_AUDIO_FILES})
set(VX_RANK_vx_audio_beatmap ${VX_RANK_AUDIO_FILES})
set(VX_RANK_vx_audio_formats ${VX_RANK_AUDIO_FILES})
set(VX_RANK_vx_audio_converter ${VX_RANK_AUDIO_FILES})
# The effect tool program's own logic (vxfx and the tests).
set(VX_RANK_vx_fx_tools ${VX_RANK_AUDIO_FILES})
# The pitch-to-MIDI program's own logic (vxpitch2midi and the tests).
set(VX_RANK_vx_pitch_to_midi ${VX_RANK_AUDIO_FILES})
set(VX_RANK_vx_songfiles ${VX_RANK_SONG_FILES})
set(VX_RANK_vx_audio_devices ${VX_RANK_AUDIO_DEVICES})
set(VX_RANK_vx_plugins ${VX_RANK_PLUGIN_HOST})
set(VX_RANK_vx_transport ${VX_RANK_TRANSPORT})
set(VX_RANK_vx_audio_editing ${VX_RANK_AUDIO_COMMANDS})
set(VX_RANK_vx_audio_mixdown ${VX_RANK_AUDIO_COMMANDS})
set(VX_RANK_vx_editing ${VX_RANK_COMMANDS})
# Song generation: the request cycle per section with its undo level.
set(VX_RANK_vx_accomp_generation ${VX_RANK_COMMANDS})
# Outside audio tools: catalogue, requests and result placement.
set(VX_RANK_vx_audio_tools ${VX_RANK_COMMANDS})
# Audio drums: style files and bar plan; the runs over the song's tracks.
set(VX_RANK_vx_accomp_drums ${VX_RANK_COMMANDS})
set(VX_RANK_vx_accomp_drum_runs ${VX_RANK_COMMANDS})
set(VX_RANK_vx_audio_import ${VX_RANK_COMMANDS})
set(VX_RANK_vx_chords ${VX_RANK_COMMANDS})
# The chord interpreter: MIDI bytes to chord codes, no song data.
set(VX_RANK_vx_chord_interpreter ${VX_RANK_COMMANDS})
set(VX_RANK_vx_notation_engine ${VX_RANK_COMMANDS})
set(VX_RANK_vx_musicxml ${VX_RANK_COMMANDS})
set(VX_RANK_vx_mixer ${VX_RANK_WINDOW_LOGIC})
set(VX_RANK_vx_views_midi ${VX_RANK_WINDOW_LOGIC})
set(VX_RANK_vx_views_tracks ${VX_RANK_WINDOW_LOGIC})
set(VX_RANK_vx_views_performance ${VX_RANK_WINDOW_LOGIC})
set(VX_RANK_vx_notation_windows ${VX_RANK_COMMANDS})
set(VX_RANK_vx_notation_leadsheet ${VX_RANK_COMMANDS})
set(VX_RANK_vx_converter ${VX_RANK_WINDOW_LOGIC})
set(VX_RANK_vx_mainwindow ${VX_RANK_MAIN_LOGIC})
set(VX_RANK_vx_mainwindow_ui ${VX_RANK_MAIN_WINDOW})

# vx_layer_rank(<target> <out-var>): the target's rank; every other Qt
# library (a name ending in _ui, the picture controls) is a window.
function(vx_layer_rank target out)
  if(DEFINED VX_RANK_${target})
    set(${out} ${VX_RANK_${target}} PARENT_SCOPE)
  elseif(target MATCHES "_ui$" OR target STREQUAL "vx_controls")
    set(${out} ${VX_RANK_WINDOWS} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${target} has no layer rank (cmake/vx_ranks.cmake)")
  endif()
endfunction()
