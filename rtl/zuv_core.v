// The whole processor, without FPGA primitives: serial line in and out, codec control lines and
// I2S, the biquad of the running slot between the ADC codec's samples and the DAC codec's, a
// heartbeat LED.
//
//   uart_rx -> zuv_uart_rx -> zuv_wire_decoder -+-> zuv_processor -> slots, mute
//                                               +-> zuv_codec_ctl -> codec_ctl, codec_step
//   i2s_sdin -> zuv_i2s -> zuv_biquad (slot RUN_SLOT, mute) -> zuv_i2s -> i2s_sdout
//   codec_ctl -> zuv_codec_mirror (the codecs' registers as written)
//   status request, 4 per second -> zuv_status_report (the words below) -> zuv_uart_tx -> uart_tx
//
// clk is also the codecs' master clock (256 fs; the board top puts it on the MCLK pin).
// Audio (zuv_i2s): standard I2S, 24 bits MSB first in each channel, LRCLK low = left. With
// I2S_MASTER = 0 (the default) BCLK and LRCLK are inputs, made by codec 0 once the panel's set-up
// makes it the master of the interface (64 fs from the master clock); the design waits until
// they run. With I2S_MASTER = 1 the design makes them (clk / 4, clk / 256) on i2s_bclk_out and
// i2s_lrclk_out. i2s_clocks_driven tells which: 1 when the design drives the two clock lines.
// A sample received in frame n is latched at the start of frame n+1, filtered during n+1 with
// the running slot's coefficients and the mute in force at that edge, and sent in frame n+2.
//
// Slots: the processor holds slots 0 .. SLOTS - 1 (by default slot 0 alone) and the filter runs
// slot RUN_SLOT; a load into another slot held is kept, shown on the debug port and not run.
//
// Codec streams: each state drives codec_ctl from the clock after its byte is received until
// the next state, so the serial line's pace sets the step; between units the lines keep the
// last state (after reset: idle, 0x0C).
//
// led_beat (high = lit) is the heartbeat of zuv_heartbeat: it blinks while the design runs and
// tells whether the audio clocks run, when units arrive and when framing errors are counted.
//
// Status report: 115200 8N1 on uart_tx, idle high; zuv_status_report says when and lists its
// fields. Every word is read as its field goes out, so a report sent while a filter load
// arrives may show some coefficients from before it and some from after; a report that
// answers a request sent after the load shows the load whole.
//
// dbg_word is a combinational read of the word dbg_sel selects (no clock needed); words not
// in the map (the DBG_ selectors below) read 0. Counters wrap at 32 bits. The status report
// reads the same map.
`default_nettype none

module zuv_core #(
    parameter integer CLK_HZ     = 12288000,   // 256 x 48 kHz
    parameter integer BAUD       = 115200,
    parameter integer I2S_MASTER = 0,
    parameter integer SLOTS      = 1,          // filter slots held, 1 to 256
    parameter integer RUN_SLOT   = 0           // the one the filter runs, below SLOTS
) (
    input  wire        clk,
    input  wire        rst,         // synchronous, active high
    input  wire        uart_rx,     // idle high
    output wire        uart_tx,     // idle high: the status report
    output wire [3:0]  codec_ctl,   // bit0 clock, bit1 data, bit2 select codec 0, bit3 select codec 1
    output wire        codec_step,  // one-clock pulse each time codec_ctl takes a new state
    input  wire        i2s_bclk,    // the BCLK line (64 fs), as it is
    input  wire        i2s_lrclk,   // the LRCLK line (fs; low = left, high = right), as it is
    output wire        i2s_bclk_out,       // BCLK and LRCLK as the design drives them
    output wire        i2s_lrclk_out,
    output wire        i2s_clocks_driven,  // the design drives BCLK and LRCLK (I2S_MASTER)
    input  wire        i2s_sdin,    // from the ADC codec
    output wire        i2s_sdout,   // to the DAC codec
    output wire        led_beat,    // heartbeat, high = lit
    input  wire [7:0]  dbg_sel,
    output reg  [31:0] dbg_word
);
    // The debug map: the selector of each word, or of the first word of a group (whose words
    // follow it). The C++ map, rtl/sim/debug_map.h, is made of these lines (rtl/sim/debug_map.cmake).

    localparam [7:0] DBG_RESET_REGISTERS = 8'h00;   // 00-04: registers 0000-0004
    localparam [7:0] DBG_COEFF_REGISTERS = 8'h08;   // 08-0C: registers 2000-2004
    localparam [7:0] DBG_COMMIT_REGISTER = 8'h0F;   // register 2020
    localparam [7:0] DBG_RUNNING_SLOT = 8'h10;      // 10-14: the running slot's B0, B1, B2, A1, A2
    localparam [7:0] DBG_MUTE = 8'h18;              // bit 0
    localparam [7:0] DBG_STATUS_TOKEN = 8'h19;      // of the last status request
    localparam [7:0] DBG_SLOT_LAYOUT = 8'h1A;       // slots held (bits 15-0), running slot (23-16)
    // 20-26: malformed counts: unpaired 1B, unknown kind, cut short, 1B in codec stream, stray
    // bytes, too long, bad state (the wire decoder's order)
    localparam [7:0] DBG_MALFORMED = 8'h20;
    localparam [7:0] DBG_BYTES_FED = 8'h27;         // the wire decoder's
    localparam [7:0] DBG_UNITS_OPENED = 8'h28;
    localparam [7:0] DBG_FRAMES = 8'h29;
    localparam [7:0] DBG_CODEC_STREAMS = 8'h2A;
    localparam [7:0] DBG_BLOCK_WRITES = 8'h30;      // 30-38: the processor's counters, in order
    localparam [7:0] DBG_WORDS_WRITTEN = 8'h31;
    localparam [7:0] DBG_RESETS = 8'h32;
    localparam [7:0] DBG_COMMITS = 8'h33;
    localparam [7:0] DBG_MUTE_COMMANDS = 8'h34;
    localparam [7:0] DBG_OTHER_ADDRESS = 8'h35;
    localparam [7:0] DBG_UNKNOWN_COMMAND = 8'h36;
    localparam [7:0] DBG_BAD_LENGTH = 8'h37;
    localparam [7:0] DBG_STATUS_REQUESTS = 8'h38;
    localparam [7:0] DBG_UART_BYTES = 8'h40;        // received with a good stop bit
    localparam [7:0] DBG_UART_FRAMING_ERRORS = 8'h41;
    localparam [7:0] DBG_AUDIO_FRAMES = 8'h50;      // stereo samples taken by the filter
    localparam [7:0] DBG_AUDIO_CLOCKS = 8'h51;      // bit 0 running, bit 1 driven by the design
    localparam [7:0] DBG_AUDIO_FRAMES_DROPPED = 8'h52;  // not received whole
    localparam [7:0] DBG_CODEC_WRITES = 8'h53;      // the codec mirror's
    localparam [7:0] DBG_BAD_CODEC_WORDS = 8'h54;
    localparam [7:0] DBG_REPORT_BUSY = 8'h58;       // bit 0: a status report on the line or pending
    // 60-7F: codec 0's registers 0-15, then codec 1's (FFFF: not written); read from block RAM
    // by the report alone, the debug port reads FFFF
    localparam [7:0] DBG_CODEC_REGISTERS = 8'h60;
    localparam [7:0] DBG_REPORT_SOURCE = 8'hE0;     // the report's address and kind (F1, 83)
    localparam [7:0] DBG_REPORT_MAGIC = 8'hE1;      // the report's magic and version
    // 80-DF: slot n's B0, B1, B2, A1, A2 from 80 + 8 n, for the slots held (the first 12)
    localparam [7:0] DBG_SLOTS = 8'h80;

    localparam integer SHOWN_SLOTS = 12;            // slots with words on the debug port
    localparam [31:0]  SLOT_LAYOUT = RUN_SLOT * 65536 + SLOTS;
    localparam integer MAX_UNIT = 65536;            // the longest payload or codec stream
    localparam [31:0]  REPORT_SOURCE = 32'h000083F1;  // address F1, kind 83
    localparam [31:0]  REPORT_MAGIC = 32'h0156555A;   // "ZUV", version 1
    wire        rx_valid;
    wire [7:0]  rx_data;
    wire [31:0] uart_bytes, uart_errors;
    zuv_uart_rx #(.CLK_HZ(CLK_HZ), .BAUD(BAUD)) u_uart (
        .clk(clk), .rst(rst), .rx(uart_rx),
        .byte_valid(rx_valid), .byte_data(rx_data),
        .bytes_received(uart_bytes), .framing_errors(uart_errors));

    wire         frame_open, frame_byte, frame_end, codec_state;
    wire [7:0]   frame_data;
    wire [3:0]   codec_lines;
    wire [31:0]  bytes_fed, units_opened, frames, codec_streams;
    wire [223:0] malformed;
    zuv_wire_decoder #(.MAX_UNIT(MAX_UNIT)) u_wire (
        .clk(clk), .rst(rst), .byte_valid(rx_valid), .byte_data(rx_data),
        .frame_open(frame_open), .frame_byte(frame_byte), .frame_data(frame_data),
        .frame_end(frame_end), .codec_state(codec_state), .codec_lines(codec_lines),
        .bytes_fed(bytes_fed), .units_opened(units_opened), .frames(frames),
        .codec_streams(codec_streams), .malformed(malformed));

    wire [159:0] reset_regs, coeff_regs;
    wire [160*SLOTS-1:0] slots;
    wire [31:0]  commit_reg;
    wire         muted;
    wire [287:0] counts;
    wire         status_request;
    wire [31:0]  status_token;
    zuv_processor #(.MAX_PAYLOAD(MAX_UNIT), .SLOTS(SLOTS)) u_proc (
        .clk(clk), .rst(rst), .frame_open(frame_open), .frame_byte(frame_byte),
        .frame_data(frame_data), .frame_end(frame_end),
        .reset_regs(reset_regs), .coeff_regs(coeff_regs), .commit_reg(commit_reg),
        .slots(slots), .muted(muted), .status_request(status_request),
        .status_token(status_token), .counts(counts));

    // The filter runs one slot; a layout whose running slot is not held names a module that does
    // not exist, so that it fails to build.
    wire [159:0] running = slots[160 * RUN_SLOT +: 160];
    generate
        if (RUN_SLOT < 0 || RUN_SLOT >= SLOTS || SLOTS > 256) begin : g_bad_slots
            zuv_core_running_slot_not_held u_check ();
        end
    endgenerate

    zuv_codec_ctl u_codec (
        .clk(clk), .rst(rst), .state_valid(codec_state), .state(codec_lines),
        .lines(codec_ctl), .step(codec_step));

    wire        frame_start, clocks_running;
    wire [23:0] in_left, in_right, out_left, out_right;
    wire [31:0] samples, frames_dropped;
    zuv_i2s #(.MASTER(I2S_MASTER)) u_i2s (
        .clk(clk), .rst(rst), .bclk_in(i2s_bclk), .lrclk_in(i2s_lrclk), .sdin(i2s_sdin),
        .out_left(out_left), .out_right(out_right),
        .bclk_out(i2s_bclk_out), .lrclk_out(i2s_lrclk_out), .clocks_driven(i2s_clocks_driven),
        .sdout(i2s_sdout), .frame_start(frame_start), .in_left(in_left), .in_right(in_right),
        .clocks_running(clocks_running), .frames_dropped(frames_dropped));

    zuv_biquad u_filter (
        .clk(clk), .rst(rst), .start(frame_start), .in_left(in_left), .in_right(in_right),
        .coeffs(running), .mute(muted), .out_left(out_left), .out_right(out_right),
        .samples(samples));

    zuv_heartbeat #(.CLK_HZ(CLK_HZ)) u_beat (
        .clk(clk), .rst(rst), .clocks_running(clocks_running), .unit(units_opened[0]),
        .error(uart_errors[0]), .led(led_beat));

    wire [15:0]  codec_reg_report;
    wire [31:0]  codec_writes, codec_bad_words;
    zuv_codec_mirror u_mirror (
        .clk(clk), .rst(rst), .step(codec_step), .lines(codec_ctl),
        .read_sel(report_sel[4:0]), .read_data(codec_reg_report),
        .writes(codec_writes), .bad_words(codec_bad_words));

    wire [7:0]  report_sel;
    wire        report_busy, tx_start, tx_ready;
    wire [7:0]  tx_data;
    zuv_status_report #(.INTERVAL(CLK_HZ / 4)) u_report (
        .clk(clk), .rst(rst), .request(status_request),
        .sel(report_sel), .word(report_word_at(report_sel, codec_reg_report)),
        .tx_start(tx_start), .tx_data(tx_data), .tx_ready(tx_ready), .busy(report_busy));

    zuv_uart_tx #(.CLK_HZ(CLK_HZ), .BAUD(BAUD)) u_uart_tx (
        .clk(clk), .rst(rst), .start(tx_start), .data(tx_data), .ready(tx_ready), .tx(uart_tx));

    // The word sel picks; codec_reg: the codec register entry the mirror gave for that sel.
    function [31:0] word_at(input [7:0] sel, input [15:0] codec_reg);
        word_at = 32'd0;
        casez (sel)
        DBG_RESET_REGISTERS, DBG_RESET_REGISTERS + 8'd1, DBG_RESET_REGISTERS + 8'd2,
        DBG_RESET_REGISTERS + 8'd3, DBG_RESET_REGISTERS + 8'd4:
            word_at = reset_regs[32 * sel[2:0] +: 32];
        DBG_COEFF_REGISTERS, DBG_COEFF_REGISTERS + 8'd1, DBG_COEFF_REGISTERS + 8'd2,
        DBG_COEFF_REGISTERS + 8'd3, DBG_COEFF_REGISTERS + 8'd4:
            word_at = coeff_regs[32 * sel[2:0] +: 32];
        DBG_COMMIT_REGISTER: word_at = commit_reg;
        DBG_UART_BYTES: word_at = uart_bytes;
        DBG_AUDIO_CLOCKS: word_at = {30'd0, i2s_clocks_driven, clocks_running};
        DBG_AUDIO_FRAMES_DROPPED: word_at = frames_dropped;
        DBG_REPORT_BUSY: word_at = {31'd0, report_busy};
        DBG_SLOT_LAYOUT: word_at = SLOT_LAYOUT;
        default: word_at = report_word_at(sel, codec_reg);
        endcase
    endfunction

    // The words the status report reads (and only those, so that its multiplexer holds no
    // more than it needs).
    function [31:0] report_word_at(input [7:0] sel, input [15:0] codec_reg);
        report_word_at = 32'd0;
        casez (sel)
        DBG_RUNNING_SLOT, DBG_RUNNING_SLOT + 8'd1, DBG_RUNNING_SLOT + 8'd2, DBG_RUNNING_SLOT + 8'd3,
        DBG_RUNNING_SLOT + 8'd4:
            report_word_at = running[32 * sel[2:0] +: 32];
        DBG_MUTE: report_word_at = {31'd0, muted};
        DBG_STATUS_TOKEN: report_word_at = status_token;
        DBG_MALFORMED, DBG_MALFORMED + 8'd1, DBG_MALFORMED + 8'd2, DBG_MALFORMED + 8'd3,
        DBG_MALFORMED + 8'd4, DBG_MALFORMED + 8'd5, DBG_MALFORMED + 8'd6:
            report_word_at = malformed[32 * sel[2:0] +: 32];
        DBG_BYTES_FED: report_word_at = bytes_fed;
        DBG_UNITS_OPENED: report_word_at = units_opened;
        DBG_FRAMES: report_word_at = frames;
        DBG_CODEC_STREAMS: report_word_at = codec_streams;
        DBG_BLOCK_WRITES, DBG_WORDS_WRITTEN, DBG_RESETS, DBG_COMMITS, DBG_MUTE_COMMANDS,
        DBG_OTHER_ADDRESS, DBG_UNKNOWN_COMMAND, DBG_BAD_LENGTH:
            report_word_at = counts[32 * sel[2:0] +: 32];
        DBG_STATUS_REQUESTS: report_word_at = counts[32 * 8 +: 32];
        DBG_UART_FRAMING_ERRORS: report_word_at = uart_errors;
        DBG_AUDIO_FRAMES: report_word_at = samples;
        DBG_CODEC_WRITES: report_word_at = codec_writes;
        DBG_BAD_CODEC_WORDS: report_word_at = codec_bad_words;
        {DBG_CODEC_REGISTERS[7:5], 5'b?????}: report_word_at = {16'd0, codec_reg};
        DBG_REPORT_SOURCE: report_word_at = REPORT_SOURCE;
        DBG_REPORT_MAGIC: report_word_at = REPORT_MAGIC;
        default: ;
        endcase
    endfunction

    // Slot n's words on the debug port, for the slots held up to SHOWN_SLOTS.
    wire [7:0] slot_offset = dbg_sel - DBG_SLOTS;
    reg [31:0] held_word;
    integer n;
    always @* begin
        held_word = 32'd0;
        for (n = 0; n < SLOTS && n < SHOWN_SLOTS; n = n + 1)
            if (dbg_sel >= DBG_SLOTS && {27'd0, slot_offset[7:3]} == n && slot_offset[2:0] < 3'd5)
                held_word = slots[160 * n + 32 * slot_offset[2:0] +: 32];
    end

    wire at_slots = dbg_sel >= DBG_SLOTS && dbg_sel < DBG_REPORT_SOURCE;
    always @* dbg_word = at_slots ? held_word : word_at(dbg_sel, 16'hFFFF);
endmodule

`default_nettype wire
