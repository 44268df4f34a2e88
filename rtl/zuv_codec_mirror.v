// What the codecs were told: the register writes on the processor's own codec control lines,
// taken as the codecs take them, for the status report.
//
// Lines: bit 0 clock, bit 1 data (shared), bit 2 select of codec 0, bit 3 select of codec 1
// (active low). Each step (a new state on the lines) is looked at against the state before
// it: a falling select starts a new word for that codec (and takes a bit itself when the clock
// rises on the same step); a rising clock with the select low shifts the data level in, most
// significant bit first; a rising select ends the word. A word of exactly 16 bits is register
// = bits 15-9, value = bits 8-0, counted in writes; any other bit count is counted in
// bad_words and stores nothing.
//
// Registers 0-15 of each codec are kept (the codecs' set-up writes 0-9 and 15), each codec's
// in a block RAM of its own; writes to 16-127 are counted and not kept. read_data is, one
// clock after read_sel (0-15 codec 0's registers 0-15, 16-31 codec 1's), that entry: the 9-bit
// value, or FFFF for a register not written since reset. Counters wrap at 32 bits.
`default_nettype none

module zuv_codec_mirror (
    input  wire         clk,
    input  wire         rst,
    input  wire         step,
    input  wire [3:0]   lines,
    input  wire [4:0]   read_sel,
    output wire [15:0]  read_data,
    output reg  [31:0]  writes,
    output reg  [31:0]  bad_words
);
    localparam [3:0] LINES_IDLE = 4'hC;   // both selects high, clock and data low
    localparam [4:0] WORD_BITS = 5'd16;
    localparam [4:0] TOO_MANY = 5'd17;    // where the bit count stops

    reg [3:0]  prev;            // the lines before this step
    reg [15:0] shift [0:1];
    reg [4:0]  count [0:1];     // bits shifted in, stops at 17 ("too many")
    reg [31:0] written;
    (* ram_style = "block" *) reg [8:0] regs0 [0:15];
    (* ram_style = "block" *) reg [8:0] regs1 [0:15];
    reg [8:0]  read0, read1;
    reg        read_hi;         // read_sel picked codec 1
    reg        read_written;

    wire rising_clock = lines[0] && !prev[0];
    wire [1:0] ends, good;
    genvar g;
    generate
        for (g = 0; g < 2; g = g + 1) begin : g_end
            assign ends[g] = step && lines[2 + g] && !prev[2 + g];
            assign good[g] = ends[g] && count[g] == WORD_BITS;
        end
    endgenerate
    wire keep0 = good[0] && shift[0][15:13] == 3'd0;
    wire keep1 = good[1] && shift[1][15:13] == 3'd0;

    always @(posedge clk) begin
        if (keep0)
            regs0[shift[0][12:9]] <= shift[0][8:0];
        if (keep1)
            regs1[shift[1][12:9]] <= shift[1][8:0];
        read0 <= regs0[read_sel[3:0]];
        read1 <= regs1[read_sel[3:0]];
    end
    assign read_data = !read_written ? 16'hFFFF : {7'd0, read_hi ? read1 : read0};

    integer c;
    always @(posedge clk) begin
        read_hi <= read_sel[4];
        read_written <= written[read_sel];
        if (rst) begin
            prev <= LINES_IDLE;
            written <= 32'd0;
            writes <= 32'd0;
            bad_words <= 32'd0;
            for (c = 0; c < 2; c = c + 1) begin
                shift[c] <= 16'd0;
                count[c] <= 5'd0;
            end
        end else if (step) begin
            prev <= lines;
            if (keep0)
                written[{1'b0, shift[0][12:9]}] <= 1'b1;
            if (keep1)
                written[{1'b1, shift[1][12:9]}] <= 1'b1;
            for (c = 0; c < 2; c = c + 1) begin
                if (!lines[2 + c]) begin
                    if (prev[2 + c]) begin
                        shift[c] <= {15'd0, lines[1]};
                        count[c] <= rising_clock ? 5'd1 : 5'd0;
                    end else if (rising_clock) begin
                        shift[c] <= {shift[c][14:0], lines[1]};
                        if (count[c] != TOO_MANY)
                            count[c] <= count[c] + 5'd1;
                    end
                end else if (!prev[2 + c]) begin
                    shift[c] <= 16'd0;
                    count[c] <= 5'd0;
                end
            end
            // Both codecs may end a word on the same step: each is counted.
            writes <= writes + {31'd0, good[0]} + {31'd0, good[1]};
            bad_words <= bad_words + {31'd0, ends[0] && !good[0]} + {31'd0, ends[1] && !good[1]};
        end
    end
endmodule

`default_nettype wire
